#include "TalvoKit/Translate/TranslationClues.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace TalvoKit {
namespace {

/// Spanish runs about a tenth longer than English; the variance per character is Gale and
/// Church's.
constexpr double lengthRatio = 1.1;
constexpr double varianceRate = 6.8;

constexpr std::uint64_t emptyHash = 14695981039346656037ULL;

/// FNV-1a, continued from `hash`: the hash of two texts one after the other is the second's
/// hashed on from the first's.
std::uint64_t hashOf(std::string_view bytes, std::uint64_t hash = emptyHash) {
    for (const char c : bytes) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ULL;
    }
    return hash;
}

bool isDash(UChar32 c) {
    return c == '-' || c == 0x2010 || c == 0x2011 || c == 0x2013 || c == 0x2014;
}

bool isQuote(UChar32 c) {
    return c == '"' || c == 0x201C || c == 0x201D || c == 0x201E || c == 0xAB || c == 0xBB;
}

/// A tag "<…>" of 1 to 40 characters starting at `at`; its length in bytes, or 0.
std::size_t tagAt(std::string_view text, std::size_t at) {
    std::size_t characters = 0;
    for (std::size_t k = at + 1; k < text.size(); ++k) {
        if (text[k] == '<')
            return 0;
        if (text[k] == '>')
            return characters >= 1 ? k + 1 - at : 0;
        if ((static_cast<unsigned char>(text[k]) & 0xC0) != 0x80 && ++characters > 40)
            return 0;
    }
    return 0;
}

/// A placeholder "⟪digits⟫" starting at `at`; its length in bytes, or 0.
std::size_t placeholderAt(std::string_view text, std::size_t at) {
    constexpr std::string_view open = "⟪";
    constexpr std::string_view close = "⟫";
    if (text.substr(at, open.size()) != open)
        return 0;
    std::size_t k = at + open.size();
    const std::size_t digitsStart = k;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9')
        ++k;
    if (k == digitsStart || text.substr(k, close.size()) != close)
        return 0;
    return k + close.size() - at;
}

std::size_t characterCount(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string lowerASCII(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

/// One pass over a text's code points that gathers its clues.
class Scanner {
public:
    explicit Scanner(std::string_view text) : text_(text) {}

    TranslationClues scan() {
        const auto* bytes = reinterpret_cast<const uint8_t*>(text_.data());
        const auto length = static_cast<int32_t>(std::min<std::size_t>(text_.size(), INT32_MAX));
        for (int32_t at = 0; at < length;) {
            const auto start = static_cast<std::size_t>(at);
            UChar32 c = 0;
            U8_NEXT(bytes, at, length, c);
            if (const std::size_t mark = markAt(start); mark > 0) {
                endWord(start);
                at = static_cast<int32_t>(start + mark);
                clues_.length += static_cast<double>(characterCount(text_.substr(start, mark)));
                before_ = '>';
                lineHasText_ = true;
                continue;
            }
            take(c, start);
        }
        endWord(text_.size());
        endDigits();
        finish();
        return std::move(clues_);
    }

private:
    std::size_t markAt(std::size_t at) {
        std::size_t size = text_[at] == '<' ? tagAt(text_, at) : placeholderAt(text_, at);
        if (size > 0)
            clues_.marks.push_back(lowerASCII(text_.substr(at, size)));
        return size;
    }

    void take(UChar32 c, std::size_t start) {
        const std::uint32_t category = c < 0 ? 0 : U_GET_GC_MASK(c);
        const bool wordPart = (category & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
        if (wordPart && wordStart_ == std::string_view::npos)
            beginWord(c, start);
        else if (!wordPart)
            endWord(start);
        if (c >= '0' && c <= '9')
            digits_.push_back(static_cast<char>(c));
        else
            endDigits();
        if (c >= 0 && (c < 0x80 || ((category & U_GC_M_MASK) == 0 &&
                                    !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT))))
            clues_.length += 1;
        clues_.question = clues_.question || c == '?';
        clues_.exclamation = clues_.exclamation || c == '!';
        clues_.quotes = clues_.quotes || isQuote(c);
        if (c == '\n') {
            lineHasText_ = false;
            before_ = '\n';
            return;
        }
        if (c == ' ' || c == '\t' || c == '\r')
            return;
        if (!lineHasText_ && isDash(c))
            ++clues_.dashes;
        if (!lineHasText_)
            ++clues_.lines;
        lineHasText_ = true;
        if (!wordPart)
            before_ = c < 0x80 ? static_cast<char>(c) : '\x80';
    }

    void beginWord(UChar32 c, std::size_t start) {
        wordStart_ = start;
        // A capital after sentence punctuation, a line break or any other script's mark opens
        // a sentence; elsewhere it most likely starts a name.
        const bool sentenceStart = std::string_view(".!?:-\n\"").find(before_) != std::string_view::npos ||
                                   static_cast<unsigned char>(before_) >= 0x80;
        wordIsName_ = !sentenceStart && u_charType(c) == U_UPPERCASE_LETTER;
    }

    void endWord(std::size_t end) {
        if (wordStart_ == std::string_view::npos)
            return;
        const std::uint64_t hash = hashOf(text_.substr(wordStart_, end - wordStart_));
        clues_.words.push_back(hash);
        if (wordIsName_)
            clues_.names.push_back(hash);
        wordStart_ = std::string_view::npos;
        before_ = 'a';
    }

    void endDigits() {
        if (!digits_.empty())
            clues_.digits.push_back(std::move(digits_));
        digits_.clear();
    }

    void finish() {
        std::sort(clues_.digits.begin(), clues_.digits.end());
        std::sort(clues_.marks.begin(), clues_.marks.end());
        std::sort(clues_.words.begin(), clues_.words.end());
        constexpr std::string_view blanks = " \t\r\n\v\f";
        const std::size_t first = text_.find_first_not_of(blanks);
        if (first != std::string_view::npos) {
            clues_.text = text_.substr(first, text_.find_last_not_of(blanks) - first + 1);
            clues_.plain = hashOf(clues_.text);
        }
    }

    std::string_view text_;
    TranslationClues clues_;
    std::string digits_;
    std::size_t wordStart_ = std::string_view::npos;
    bool wordIsName_ = false;
    bool lineHasText_ = false;
    char before_ = '.';
};

template <typename T> std::vector<T> mergedSorted(const std::vector<T>& a, const std::vector<T>& b) {
    std::vector<T> both;
    both.reserve(a.size() + b.size());
    std::merge(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return both;
}

/// How many items the two sorted lists do not share.
std::size_t differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::size_t apart = 0;
    auto x = a.begin();
    auto y = b.begin();
    while (x != a.end() && y != b.end()) {
        if (*x < *y) {
            ++apart;
            ++x;
        } else if (*y < *x) {
            ++apart;
            ++y;
        } else {
            ++x;
            ++y;
        }
    }
    return apart + static_cast<std::size_t>(std::distance(x, a.end()) + std::distance(y, b.end()));
}

double listCost(const std::vector<std::string>& a, const std::vector<std::string>& b, double agree,
                double perDifference) {
    if (a.empty() && b.empty())
        return 0.0;
    const auto apart = differences(a, b);
    return apart == 0 ? agree : perDifference * static_cast<double>(std::min<std::size_t>(apart, 3));
}

/// Evidence from the marks a translation keeps: dashes, question and exclamation marks, quotes
/// and line counts.
double markCost(const TranslationClues& source, const TranslationClues& translation) {
    double cost = 0;
    if (source.dashes > 0 || translation.dashes > 0)
        cost += source.dashes == translation.dashes ? -1.0 : 3.0;
    if (source.question != translation.question)
        cost += 1.0;
    if (source.exclamation != translation.exclamation)
        cost += 0.7;
    if (source.quotes || translation.quotes)
        cost += source.quotes == translation.quotes ? -0.7 : 0.7;
    if (source.lines != translation.lines)
        cost += 0.5;
    else if (source.lines > 1)
        cost -= 0.5;
    return cost;
}

/// Evidence from the names a translation keeps as they are.
double nameCost(const TranslationClues& source, const TranslationClues& translation) {
    if (source.names.empty())
        return 0;
    const auto kept = std::count_if(source.names.begin(), source.names.end(), [&](std::uint64_t name) {
        return std::binary_search(translation.words.begin(), translation.words.end(), name);
    });
    return kept > 0 ? -1.5 * static_cast<double>(std::min<long>(kept, 2)) : 1.0;
}

} // namespace

TranslationClues TranslationClues::of(std::string_view text) {
    return Scanner(text).scan();
}

TranslationClues TranslationClues::merged(const TranslationClues& a, const TranslationClues& b) {
    TranslationClues both;
    both.length = a.length + b.length + 1;
    both.digits = mergedSorted(a.digits, b.digits);
    both.marks = mergedSorted(a.marks, b.marks);
    both.dashes = a.dashes + b.dashes;
    both.lines = a.lines + b.lines;
    both.question = a.question || b.question;
    both.exclamation = a.exclamation || b.exclamation;
    both.quotes = a.quotes || b.quotes;
    both.names = a.names;
    both.names.insert(both.names.end(), b.names.begin(), b.names.end());
    both.words = mergedSorted(a.words, b.words);
    both.plain = a.plain == 0 || b.plain == 0 ? 0 : hashOf(b.text, hashOf(" ", a.plain));
    return both;
}

double TranslationClues::lengthDeviation(double source, double translation) {
    const double expected = std::max(source, 1.0);
    return (translation - expected * lengthRatio) / std::sqrt(expected * varianceRate);
}

double TranslationClues::lengthCost(double source, double translation) {
    const double delta = lengthDeviation(source, translation);
    return -std::log(std::max(std::erfc(std::abs(delta) / std::sqrt(2.0)), 1e-12));
}

double TranslationClues::matchCost(const TranslationClues& source, const TranslationClues& translation) {
    double cost = lengthCost(source.length, translation.length);
    cost += listCost(source.digits, translation.digits, -3.0, 2.5);
    cost += listCost(source.marks, translation.marks, -2.0, 2.0);
    cost += markCost(source, translation);
    cost += nameCost(source, translation);
    if (source.plain != 0 && source.plain == translation.plain)
        cost -= 3.0;
    return cost;
}

} // namespace TalvoKit
