#include "TalvoKit/Subtitles/LineBreaker.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <limits>
#include <numeric>
#include <utility>

namespace TalvoKit {
namespace {

constexpr double never = std::numeric_limits<double>::infinity();
/// How much a break after punctuation is worth, in squared characters of imbalance: a sentence
/// end pays for about nine characters of difference between the lines, a comma for six.
constexpr double afterSentence = -40;
constexpr double afterClause = -20;
/// A line past the width costs this much per squared character beyond it, so that a text that
/// cannot fit spreads its excess over every line.
constexpr double overflowWeight = 1000;
/// A line that ends in an article, a preposition or a conjunction is taken only when no other
/// break keeps every line within the width.
constexpr double hanging = 1e6;
/// Each line aims this many characters longer than the one above it, so that of two breaks
/// equally balanced the one with the longer lower line wins.
constexpr double lowerLonger = 2;

constexpr std::string_view placeholderOpen = "⟪";
constexpr std::string_view placeholderClose = "⟫";

/// Articles, prepositions and conjunctions: a line that ends in one leaves its phrase hanging.
/// Sorted by code unit, for a binary search.
constexpr std::array<std::string_view, 50> hangingWords = {
    "a",     "al",   "ante",   "aunque",  "bajo", "cabe",     "como",     "con",    "contra", "cuando",
    "de",    "del",  "desde",  "durante", "e",    "el",       "en",       "entre",  "hacia",  "hasta",
    "la",    "las",  "lo",     "los",     "mas",  "mediante", "mientras", "ni",     "o",      "para",
    "pero",  "por",  "porque", "pues",    "que",  "según",    "si",       "sin",    "sino",   "so",
    "sobre", "tras", "u",      "un",      "una",  "unas",     "unos",     "versus", "vía",    "y",
};

static_assert(std::is_sorted(hangingWords.begin(), hangingWords.end()));

bool isListedHangingWord(std::string_view lowerCase) {
    return std::binary_search(hangingWords.begin(), hangingWords.end(), lowerCase);
}

/// The end of a tag, code or placeholder that opens at `at`, or `at` when none does.
std::size_t skipMarkup(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '<' || c == '{') {
        const std::size_t close = text.find(c == '<' ? '>' : '}', at + 1);
        return close == std::string_view::npos ? at : close + 1;
    }
    if (static_cast<unsigned char>(c) == 0xE2 && text.substr(at).starts_with(placeholderOpen)) {
        std::size_t i = at + placeholderOpen.size();
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
            ++i;
        if (i > at + placeholderOpen.size() && text.substr(i).starts_with(placeholderClose))
            return i + placeholderClose.size();
    }
    return at;
}

/// The text a viewer sees: `text` without its tags, codes and placeholders.
std::string visibleText(std::string_view text) {
    std::string visible;
    visible.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t after = skipMarkup(text, i);
        if (after != i) {
            i = after;
            continue;
        }
        visible += text[i++];
    }
    return visible;
}

constexpr std::uint64_t lowBits = 0x0101010101010101ULL;
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

/// Whether any of the eight bytes of `chunk` is `byte` (the usual test for a zero byte, on the
/// bytes that differ from it).
constexpr bool holdsByte(std::uint64_t chunk, unsigned char byte) {
    const std::uint64_t differ = chunk ^ (lowBits * byte);
    return ((differ - lowBits) & ~differ & highBits) != 0;
}

/// Whether the code point whose UTF-8 starts at `at` always stands alone as one grapheme: below
/// U+0300 (Latin, where Spanish lives) or the general punctuation of U+2010 to U+203F (dashes,
/// quotes, the ellipsis). Combining marks, joiners and emoji sequences start elsewhere.
bool standsAlone(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t k) {
        return at + k < text.size() ? static_cast<unsigned char>(text[at + k]) : 0;
    };
    return byte(0) < 0xCC || (byte(0) == 0xE2 && byte(1) == 0x80 && byte(2) >= 0x90);
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool isASCIIPunctuation(unsigned char c) {
    return c < 0x80 && std::isalnum(c) == 0;
}

/// Whether the word a reader sees (without markup and the punctuation around it) is an
/// article, a preposition or a conjunction, whatever its case.
bool isHangingWord(std::string_view word) {
    const std::string visible =
        std::none_of(word.begin(), word.end(),
                     [](char c) { return c == '<' || c == '{' || static_cast<unsigned char>(c) == 0xE2; })
            ? std::string()
            : visibleText(word);
    std::string_view bare = visible.empty() ? word : std::string_view(visible);
    while (!bare.empty() && isASCIIPunctuation(static_cast<unsigned char>(bare.front())))
        bare.remove_prefix(1);
    while (!bare.empty() && isASCIIPunctuation(static_cast<unsigned char>(bare.back())))
        bare.remove_suffix(1);
    // No word of the list is longer than "mientras".
    constexpr std::size_t longest = 10;
    if (bare.empty() || bare.size() > longest)
        return false;
    // The listed words are ASCII but for "ú" and "í": ASCII letters and Latin-1's capitals are
    // lowered here; a word with any other character is not one of them.
    std::array<char, longest> lower{};
    for (std::size_t k = 0; k < bare.size(); ++k) {
        const auto byte = static_cast<unsigned char>(bare[k]);
        if (byte < 0x80) {
            lower[k] = static_cast<char>(std::tolower(byte));
        } else if (byte == 0xC3 && k + 1 < bare.size()) {
            const auto next = static_cast<unsigned char>(bare[k + 1]);
            lower[k] = bare[k];
            lower[k + 1] =
                static_cast<char>(next >= 0x80 && next <= 0x9E && next != 0x97 ? next + 0x20 : next);
            ++k;
        } else {
            return false;
        }
    }
    return isListedHangingWord(std::string_view(lower.data(), bare.size()));
}

/// What a break after `word` is worth for the punctuation it ends with.
double punctuationBonus(std::string_view word) {
    std::string_view last = word;
    // Closing tags, codes and quotes after the punctuation do not hide it.
    for (bool trimmed = true; trimmed && !last.empty();) {
        trimmed = false;
        if (last.back() == '"' || last.back() == '\'' || last.back() == ')') {
            last.remove_suffix(1);
            trimmed = true;
        } else if (last.back() == '>' || last.back() == '}' || last.ends_with(placeholderClose)) {
            const std::size_t open = last.back() == '>'   ? last.rfind('<')
                                     : last.back() == '}' ? last.rfind('{')
                                                          : last.rfind(placeholderOpen);
            if (open != std::string_view::npos) {
                last = last.substr(0, open);
                trimmed = true;
            }
        }
    }
    if (last.ends_with("…") || last.ends_with('.') || last.ends_with('!') || last.ends_with('?'))
        return afterSentence;
    if (last.ends_with(',') || last.ends_with(';') || last.ends_with(':') || last.ends_with("—"))
        return afterClause;
    return 0;
}

bool opensWithDash(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size()) {
        if (const std::size_t after = skipMarkup(line, i); after != i)
            i = after;
        else if (line[i] == ' ' || line[i] == '\t')
            ++i;
        else
            break;
    }
    const auto rest = line.substr(i);
    return rest.starts_with('-') || rest.starts_with("–") || rest.starts_with("—");
}

/// Whether a line after the first opens with a dash: a cue of several speakers.
bool isDialogue(std::string_view text) {
    for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
        if (opensWithDash(text.substr(at + 1)))
            return true;
    return false;
}

/// The words of a text and the white space before each, as views into it; white space inside a
/// tag or code does not separate. What trails the last word is in `trailing`.
struct Pieces {
    std::vector<std::string_view> separators;
    std::vector<std::string_view> words;
    std::string_view trailing;
};

Pieces piecesOf(std::string_view text) {
    Pieces pieces;
    constexpr std::size_t usualWords = 16;
    pieces.separators.reserve(usualWords);
    pieces.words.reserve(usualWords);
    std::size_t separatorStart = 0;
    std::size_t wordStart = std::string_view::npos;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t after = skipMarkup(text, i);
        if (after != i || !isBlank(text[i])) {
            if (wordStart == std::string_view::npos)
                wordStart = i;
            i = after != i ? after : i + 1;
            continue;
        }
        if (wordStart != std::string_view::npos) {
            pieces.separators.push_back(text.substr(separatorStart, wordStart - separatorStart));
            pieces.words.push_back(text.substr(wordStart, i - wordStart));
            wordStart = std::string_view::npos;
            separatorStart = i;
        }
        ++i;
    }
    if (wordStart != std::string_view::npos) {
        pieces.separators.push_back(text.substr(separatorStart, wordStart - separatorStart));
        pieces.words.push_back(text.substr(wordStart));
        separatorStart = text.size();
    }
    pieces.trailing = text.substr(separatorStart);
    return pieces;
}

/// A separator that held a line break becomes one space; any other stays as written.
std::string_view joiningSeparator(std::string_view separator) {
    return separator.find('\n') == std::string_view::npos ? separator : std::string_view(" ");
}

/// `pieces` with a line break after each word whose index is in `breaks`.
std::string assembled(const Pieces& pieces, const std::vector<std::size_t>& breaks) {
    std::string out;
    out.reserve(pieces.trailing.size() + 2 * pieces.words.size() +
                std::accumulate(pieces.words.begin(), pieces.words.end(), std::size_t{0},
                                [](std::size_t sum, std::string_view word) { return sum + word.size(); }));
    out += pieces.separators.empty() ? std::string_view() : pieces.separators.front();
    for (std::size_t i = 0; i < pieces.words.size(); ++i) {
        if (i > 0) {
            const bool breakHere = std::find(breaks.begin(), breaks.end(), i - 1) != breaks.end();
            out += breakHere ? std::string_view("\n") : joiningSeparator(pieces.separators[i]);
        }
        out += pieces.words[i];
    }
    out += pieces.trailing;
    return out;
}

} // namespace

LineBreaker::LineBreaker(LineLimits limits, std::vector<std::string> protectedPhrases)
    : limits_{.maxLineLength = std::max(limits.maxLineLength, 1), .maxLines = std::max(limits.maxLines, 1)},
      protectedPhrases_(std::move(protectedPhrases)) {}

std::size_t LineBreaker::visibleLength(std::string_view line) {
    // Code points are counted as they go by; only a text with something that may join its
    // neighbours into one grapheme (a combining mark, an emoji sequence) asks ICU.
    std::size_t count = 0;
    // Most lines hold no markup at all: their code points are counted in one pass, eight bytes
    // at a time.
    bool markup = false;
    bool beyondLatin = false;
    const auto countByte = [&](unsigned char byte) {
        count += static_cast<std::size_t>((byte & 0xC0) != 0x80);
        markup |= byte == '<' || byte == '{' || byte == 0xE2;
        beyondLatin |= byte >= 0xCC;
    };
    std::size_t at = 0;
    for (; at + sizeof(std::uint64_t) <= line.size(); at += sizeof(std::uint64_t)) {
        std::uint64_t chunk = 0;
        std::memcpy(&chunk, line.data() + at, sizeof chunk);
        // Continuation bytes are 10xxxxxx; a lead byte from 0xCC up is 11xxxxxx with its low
        // six bits at 0x0C or more, which adding 0x34 carries into bit 6.
        const std::uint64_t continuations = chunk & ~(chunk << 1) & highBits;
        const std::uint64_t lowSix = (chunk & (lowBits * 0x3F)) + lowBits * 0x34;
        // Summed by one multiplication: each byte of the shifted mask is 0 or 1.
        count += sizeof chunk - static_cast<std::size_t>(((continuations >> 7) * lowBits) >> 56);
        markup |= holdsByte(chunk, '<') || holdsByte(chunk, '{') || holdsByte(chunk, 0xE2);
        beyondLatin |= (chunk & (chunk << 1) & (lowSix << 1) & highBits) != 0;
    }
    for (; at < line.size(); ++at)
        countByte(static_cast<unsigned char>(line[at]));
    if (!markup)
        return beyondLatin ? Text::graphemeCount(line) : count;
    count = 0;
    bool alone = true;
    for (std::size_t i = 0; i < line.size();) {
        const std::size_t after = skipMarkup(line, i);
        if (after != i) {
            i = after;
            continue;
        }
        if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) {
            ++count;
            alone = alone && standsAlone(line, i);
        }
        ++i;
    }
    return alone ? count : Text::graphemeCount(visibleText(line));
}

bool LineBreaker::fits(std::string_view text) const {
    std::size_t lines = 0;
    for (std::size_t start = 0; start <= text.size(); ++lines) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        // A line of no more bytes than the width fits whatever it holds.
        const auto width = static_cast<std::size_t>(limits_.maxLineLength);
        if (end - start > width && visibleLength(text.substr(start, end - start)) > width)
            return false;
        start = end + 1;
    }
    return lines <= static_cast<std::size_t>(limits_.maxLines);
}

std::vector<LineBreaker::Word> LineBreaker::wordsOf(const std::vector<std::string_view>& pieces) const {
    std::vector<Word> words;
    words.reserve(pieces.size());
    for (const auto piece : pieces)
        words.push_back({visibleLength(piece), isHangingWord(piece) ? hanging : punctuationBonus(piece)});
    // A protected phrase found word by word, whatever its case and the punctuation around it,
    // is never split.
    if (protectedPhrases_.empty())
        return words;
    const auto bare = [](std::string_view word) {
        std::string visible = visibleText(word);
        const auto first = std::find_if_not(visible.begin(), visible.end(), [](char c) {
            return isASCIIPunctuation(static_cast<unsigned char>(c));
        });
        const auto last = std::find_if_not(visible.rbegin(), visible.rend(), [](char c) {
                              return isASCIIPunctuation(static_cast<unsigned char>(c));
                          }).base();
        return first < last ? Text::lowercased(std::string(first, last)) : std::string();
    };
    std::vector<std::string> bareWords;
    bareWords.reserve(pieces.size());
    for (const auto piece : pieces)
        bareWords.push_back(bare(piece));
    for (const auto& phrase : protectedPhrases_) {
        std::vector<std::string> phraseWords;
        for (const auto word : piecesOf(phrase).words)
            phraseWords.push_back(bare(word));
        if (phraseWords.size() < 2)
            continue;
        for (std::size_t at = 0; at + phraseWords.size() <= bareWords.size(); ++at)
            if (std::equal(phraseWords.begin(), phraseWords.end(),
                           bareWords.begin() + static_cast<std::ptrdiff_t>(at)))
                for (std::size_t k = at; k + 1 < at + phraseWords.size(); ++k)
                    words[k].breakAfter = never;
    }
    return words;
}

std::vector<std::size_t> LineBreaker::bestBreaks(const std::vector<Word>& words, std::size_t lines,
                                                 bool withinWidth) const {
    const std::size_t n = words.size();
    if (lines <= 1 || n < lines)
        return {};
    std::vector<std::size_t> prefix(n + 1, 0); // visible length of words [0, i) joined by spaces
    for (std::size_t i = 0; i < n; ++i)
        prefix[i + 1] = prefix[i] + words[i].length + (i > 0 ? 1 : 0);
    const double ideal = static_cast<double>(prefix[n]) / static_cast<double>(lines);
    const auto lineCost = [&](std::size_t begin, std::size_t end, std::size_t line) {
        const auto length = static_cast<double>(prefix[end] - prefix[begin] - (begin > 0 ? 1 : 0));
        const double over = std::max(0.0, length - limits_.maxLineLength);
        if (withinWidth && over > 0)
            return never;
        const double target =
            ideal + lowerLonger * (static_cast<double>(line) - static_cast<double>(lines - 1) / 2);
        return (length - target) * (length - target) + overflowWeight * over * over;
    };

    // cost[j][i]: the best way to set words [0, i) on j + 1 lines, the last ending at word i − 1;
    // from[j][i] is where that last line begins. The last line must end with the last word.
    const std::size_t width = n + 1;
    std::vector<double> cost(lines * width, never);
    std::vector<std::size_t> from(lines * width, 0);
    for (std::size_t i = 1; i <= n; ++i)
        cost[i] = lineCost(0, i, 0);
    for (std::size_t j = 1; j < lines; ++j) {
        for (std::size_t i = j + 1; i <= n; ++i) {
            if (j + 1 == lines && i != n)
                continue;
            double& best = cost[j * width + i];
            for (std::size_t b = j; b < i; ++b) {
                const double before = cost[(j - 1) * width + b];
                const double breakCost = words[b - 1].breakAfter;
                if (before == never || breakCost == never)
                    continue;
                const double total = before + breakCost + lineCost(b, i, j);
                if (total < best) {
                    best = total;
                    from[j * width + i] = b;
                }
            }
        }
    }
    if (cost[(lines - 1) * width + n] == never)
        return {};
    std::vector<std::size_t> breaks(lines - 1);
    for (std::size_t j = lines - 1, i = n; j > 0; --j) {
        i = from[j * width + i];
        breaks[j - 1] = i - 1;
    }
    return breaks;
}

std::string LineBreaker::rebreakDialogue(const std::vector<std::string>& lines) const {
    std::vector<std::string> speakers;
    for (const auto& line : lines) {
        if (speakers.empty() || opensWithDash(line))
            speakers.push_back(line);
        else
            speakers.back() += "\n" + line;
    }
    if (speakers.size() > static_cast<std::size_t>(limits_.maxLines))
        return {};
    std::vector<std::string> joined;
    for (const auto& speaker : speakers) {
        joined.push_back(assembled(piecesOf(speaker), {}));
        if (visibleLength(joined.back()) > static_cast<std::size_t>(limits_.maxLineLength))
            return {};
    }
    return Text::joined(joined, "\n");
}

std::string LineBreaker::rebreak(const std::string& text) const {
    if (fits(text))
        return text;
    if (isDialogue(text)) {
        const std::string dialogue = rebreakDialogue(Text::split(text, '\n'));
        return dialogue.empty() ? text : dialogue;
    }

    const Pieces pieces = piecesOf(text);
    const auto words = wordsOf(pieces.words);
    // On one line the words keep the blanks between them, a line break turned into a space.
    std::size_t oneLine = 0;
    for (std::size_t i = 0; i < words.size(); ++i)
        oneLine += words[i].length + (i > 0 ? joiningSeparator(pieces.separators[i]).size() : 0);
    if (oneLine <= static_cast<std::size_t>(limits_.maxLineLength))
        return assembled(pieces, {});
    for (std::size_t count = 2; count <= static_cast<std::size_t>(limits_.maxLines); ++count)
        if (const auto breaks = bestBreaks(words, count, true); !breaks.empty())
            return assembled(pieces, breaks);
    // Too long for the limits in any way: spread over the lines allowed, the excess shared.
    const auto breaks = bestBreaks(words, static_cast<std::size_t>(limits_.maxLines), false);
    return breaks.empty() ? text : assembled(pieces, breaks);
}

} // namespace TalvoKit
