#include "TalvoKit/Subtitles/LineBreaker.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <cctype>
#include <limits>
#include <set>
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
const std::set<std::string, std::less<>>& hangingWords() {
    static const std::set<std::string, std::less<>> words = {
        "el",    "la",    "los",    "las",    "un",       "una",  "unos",   "unas",  "lo",     "al",
        "del",   "a",     "ante",   "bajo",   "cabe",     "con",  "contra", "de",    "desde",  "durante",
        "en",    "entre", "hacia",  "hasta",  "mediante", "para", "por",    "según", "sin",    "so",
        "sobre", "tras",  "versus", "vía",    "y",        "e",    "o",      "u",     "ni",     "que",
        "pero",  "mas",   "sino",   "porque", "pues",     "si",   "aunque", "como",  "cuando", "mientras",
    };
    return words;
}

/// The end of a tag, code or placeholder that opens at `at`, or `at` when none does.
std::size_t skipMarkup(std::string_view text, std::size_t at) {
    const char c = text[at];
    if (c == '<' || c == '{') {
        const std::size_t close = text.find(c == '<' ? '>' : '}', at + 1);
        return close == std::string_view::npos ? at : close + 1;
    }
    if (text.substr(at).starts_with(placeholderOpen)) {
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

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

/// The word a reader sees, lower-cased, without the punctuation around it.
std::string bareWord(std::string_view word) {
    const std::string visible = visibleText(word);
    std::size_t begin = 0;
    std::size_t end = visible.size();
    const auto isPunctuation = [](unsigned char c) { return c < 0x80 && !std::isalnum(c); };
    while (begin < end && isPunctuation(static_cast<unsigned char>(visible[begin])))
        ++begin;
    while (end > begin && isPunctuation(static_cast<unsigned char>(visible[end - 1])))
        --end;
    return Text::lowercased(std::string_view(visible).substr(begin, end - begin));
}

/// What a break after `word` is worth for the punctuation it ends with.
double punctuationBonus(std::string_view word) {
    const std::string visible = visibleText(word);
    std::string_view last = visible;
    while (!last.empty() && (last.back() == '"' || last.back() == '\'' || last.back() == ')'))
        last.remove_suffix(1);
    if (last.ends_with("…") || last.ends_with('.') || last.ends_with('!') || last.ends_with('?'))
        return afterSentence;
    if (last.ends_with(',') || last.ends_with(';') || last.ends_with(':') || last.ends_with("—"))
        return afterClause;
    return 0;
}

bool opensWithDash(std::string_view line) {
    const std::string visible = Text::trimmedBlanks(visibleText(line));
    return visible.starts_with('-') || visible.starts_with("–") || visible.starts_with("—");
}

/// The words of `text` and the white space before each; white space inside a tag or code does
/// not separate. What trails the last word is in `trailing`.
struct Pieces {
    std::vector<std::string> separators;
    std::vector<std::string> words;
    std::string trailing;
};

Pieces piecesOf(std::string_view text) {
    Pieces pieces;
    std::string separator;
    std::string word;
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t after = skipMarkup(text, i);
        if (after != i) {
            word.append(text.substr(i, after - i));
            i = after;
        } else if (isBlank(text[i])) {
            if (!word.empty()) {
                pieces.separators.push_back(std::exchange(separator, {}));
                pieces.words.push_back(std::exchange(word, {}));
            }
            separator += text[i++];
        } else {
            word += text[i++];
        }
    }
    if (!word.empty()) {
        pieces.separators.push_back(std::exchange(separator, {}));
        pieces.words.push_back(std::move(word));
    }
    pieces.trailing = std::move(separator);
    return pieces;
}

/// A separator that held a line break becomes one space; any other stays as written.
std::string joiningSeparator(const std::string& separator) {
    return separator.find('\n') == std::string::npos ? separator : " ";
}

/// `pieces` with a line break after each word whose index is in `breaks`.
std::string assembled(const Pieces& pieces, const std::vector<std::size_t>& breaks) {
    std::string out = pieces.separators.empty() ? std::string() : pieces.separators.front();
    for (std::size_t i = 0; i < pieces.words.size(); ++i) {
        if (i > 0) {
            const bool breakHere = std::find(breaks.begin(), breaks.end(), i - 1) != breaks.end();
            out += breakHere ? std::string("\n") : joiningSeparator(pieces.separators[i]);
        }
        out += pieces.words[i];
    }
    return out + pieces.trailing;
}

} // namespace

LineBreaker::LineBreaker(LineLimits limits, std::vector<std::string> protectedPhrases)
    : limits_{.maxLineLength = std::max(limits.maxLineLength, 1), .maxLines = std::max(limits.maxLines, 1)},
      protectedPhrases_(std::move(protectedPhrases)) {}

std::size_t LineBreaker::visibleLength(std::string_view line) {
    const std::string visible = visibleText(line);
    const bool ascii = std::all_of(visible.begin(), visible.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    return ascii ? visible.size() : Text::graphemeCount(visible);
}

bool LineBreaker::fits(std::string_view text) const {
    std::size_t lines = 0;
    for (std::size_t start = 0; start <= text.size(); ++lines) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        if (visibleLength(text.substr(start, end - start)) > static_cast<std::size_t>(limits_.maxLineLength))
            return false;
        start = end + 1;
    }
    return lines <= static_cast<std::size_t>(limits_.maxLines);
}

std::vector<LineBreaker::Word> LineBreaker::wordsOf(const std::string& text) const {
    const Pieces pieces = piecesOf(text);
    std::vector<Word> words;
    std::vector<std::string> bare;
    words.reserve(pieces.words.size());
    for (const auto& piece : pieces.words) {
        bare.push_back(bareWord(piece));
        const bool hangs = hangingWords().contains(bare.back());
        words.push_back({piece, visibleLength(piece), hangs ? hanging : punctuationBonus(piece)});
    }
    // A protected phrase found word by word, whatever its case and the punctuation around it,
    // is never split.
    for (const auto& phrase : protectedPhrases_) {
        std::vector<std::string> phraseWords;
        for (const auto& word : piecesOf(phrase).words)
            phraseWords.push_back(bareWord(word));
        if (phraseWords.size() < 2)
            continue;
        for (std::size_t at = 0; at + phraseWords.size() <= bare.size(); ++at)
            if (std::equal(phraseWords.begin(), phraseWords.end(),
                           bare.begin() + static_cast<std::ptrdiff_t>(at)))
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

    // cost[j][i]: the best way to set words [0, i) on j + 1 lines, the last ending at word i − 1.
    std::vector<std::vector<double>> cost(lines, std::vector<double>(n + 1, never));
    std::vector<std::vector<std::size_t>> from(lines, std::vector<std::size_t>(n + 1, 0));
    for (std::size_t i = 1; i <= n; ++i)
        cost[0][i] = lineCost(0, i, 0);
    for (std::size_t j = 1; j < lines; ++j) {
        for (std::size_t i = j + 1; i <= n; ++i) {
            for (std::size_t b = j; b < i; ++b) {
                const double breakCost = words[b - 1].breakAfter;
                if (cost[j - 1][b] == never || breakCost == never)
                    continue;
                const double total = cost[j - 1][b] + breakCost + lineCost(b, i, j);
                if (total < cost[j][i]) {
                    cost[j][i] = total;
                    from[j][i] = b;
                }
            }
        }
    }
    if (cost[lines - 1][n] == never)
        return {};
    std::vector<std::size_t> breaks;
    for (std::size_t j = lines - 1, i = n; j > 0; --j) {
        i = from[j][i];
        breaks.insert(breaks.begin(), i - 1);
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
    const auto lines = Text::split(text, '\n');
    if (lines.size() > 1 && std::any_of(lines.begin() + 1, lines.end(),
                                        [](const std::string& line) { return opensWithDash(line); })) {
        const std::string dialogue = rebreakDialogue(lines);
        return dialogue.empty() ? text : dialogue;
    }

    const Pieces pieces = piecesOf(text);
    const auto words = wordsOf(text);
    const std::string oneLine = assembled(pieces, {});
    if (visibleLength(oneLine) <= static_cast<std::size_t>(limits_.maxLineLength))
        return oneLine;
    for (std::size_t count = 2; count <= static_cast<std::size_t>(limits_.maxLines); ++count)
        if (const auto breaks = bestBreaks(words, count, true); !breaks.empty())
            return assembled(pieces, breaks);
    // Too long for the limits in any way: spread over the lines allowed, the excess shared.
    const auto breaks = bestBreaks(words, static_cast<std::size_t>(limits_.maxLines), false);
    return breaks.empty() ? text : assembled(pieces, breaks);
}

} // namespace TalvoKit
