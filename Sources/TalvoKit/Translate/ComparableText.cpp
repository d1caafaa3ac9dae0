/*
 * Reduces a subtitle text to a form in which texts that read alike are equal strings, and counts
 * its words. Both entry points first drop tags and placeholders, found position by position by
 * `codeAt`. The comparison then folds characters, next marks and white space, and last strips the
 * two ends, each stage relying on the one before. No changing state is shared, so calls are
 * independent.
 */
#include "TalvoKit/Translate/ComparableText.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <utility>

namespace TalvoKit::ComparableText {
namespace {

/// The quotation marks and dashes that read as '"', "'" and "-", as UTF-8.
const std::array<std::pair<std::string_view, char>, 22> folded = {{
    {"\u2018", '\''}, {"\u2019", '\''}, {"\u201A", '\''}, {"\u201B", '\''}, {"\u2032", '\''},
    {"\u00B4", '\''}, {"`", '\''},      {"\u201C", '"'},  {"\u201D", '"'},  {"\u201E", '"'},
    {"\u201F", '"'},  {"\u00AB", '"'},  {"\u00BB", '"'},  {"\u2033", '"'},  {"\u2010", '-'},
    {"\u2011", '-'},  {"\u2012", '-'},  {"\u2013", '-'},  {"\u2014", '-'},  {"\u2015", '-'},
    {"\u2212", '-'},  {"\u2043", '-'},
}};

constexpr std::string_view finalPunctuation = ".!?,;:";

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

/// Quotes and dashes folded, white space runs made one space, trimmed.
std::string foldedMarks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (isSpace(text[at])) {
            while (at < text.size() && isSpace(text[at]))
                ++at;
            // An empty output means the run opens the text and is dropped; a run at the end leaves
            // one space for the last loop.
            if (!out.empty())
                out.push_back(' ');
            continue;
        }
        bool replaced = false;
        // The backtick is the only ASCII mark in the table, so other ASCII skips the search. No
        // mark starts with a continuation byte, so a match cannot begin inside a character.
        if (static_cast<unsigned char>(text[at]) >= 0x80 || text[at] == '`')
            for (const auto& [mark, plain] : folded)
                if (text.substr(at, mark.size()) == mark) {
                    out.push_back(plain);
                    at += mark.size();
                    replaced = true;
                    break;
                }
        if (!replaced)
            out.push_back(text[at++]);
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

/// The length of the tag ("<…>", at most 80 bytes) or placeholder ("⟪digits⟫") at `at`; 0 when
/// none starts there.
std::size_t codeAt(std::string_view text, std::size_t at) {
    if (text[at] == '<') {
        // Stopping at either bracket means that in "a < b <i>" only "<i>" is a tag. The limit of
        // 81 leaves at most 80 bytes between the brackets, and "<>" is no tag.
        const std::size_t close = text.find_first_of("<>", at + 1);
        return close != std::string_view::npos && text[close] == '>' && close > at + 1 && close - at <= 81
                   ? close + 1 - at
                   : 0;
    }
    constexpr std::string_view open = "⟪";
    constexpr std::string_view shut = "⟫";
    if (text.substr(at, open.size()) != open)
        return 0;
    std::size_t k = at + open.size();
    while (k < text.size() && text[k] >= '0' && text[k] <= '9')
        ++k;
    // At least one digit is needed: "⟪12⟫" gives 3 + 2 + 3 = 8 bytes, "⟪⟫" gives 0.
    return k > at + open.size() && text.substr(k, shut.size()) == shut ? k + shut.size() - at : 0;
}

/// The text without its tags and placeholders, which a reader does not see.
std::string withoutCodes(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        if (const std::size_t code = codeAt(text, at); code > 0) {
            at += code;
            continue;
        }
        out.push_back(text[at++]);
    }
    return out;
}

} // namespace

std::string of(std::string_view text) {
    // NFKC writes "…" as "..." and the no-break and other spaces as plain ones.
    std::string form = foldedMarks(Text::foldedForComparison(withoutCodes(text)));
    // Marks and spaces go in one loop, so "hola ?!" becomes "hola" and a text of nothing else
    // becomes empty. Punctuation before a closing quote stays.
    while (!form.empty() &&
           (finalPunctuation.find(form.back()) != std::string_view::npos || form.back() == ' '))
        form.pop_back();
    std::size_t start = 0;
    // Passes repeat until one removes nothing, so both orders of the marks are covered: "¡ ¿qué"
    // moves `start` to 3, then to 5.
    for (bool more = true; more;) {
        more = false;
        for (const std::string_view opening : {std::string_view("\u00BF"), std::string_view("\u00A1")})
            if (std::string_view(form).substr(start).starts_with(opening)) {
                start += opening.size();
                more = true;
            }
        while (start < form.size() && form[start] == ' ') {
            ++start;
            more = true;
        }
    }
    return form.substr(start);
}

std::size_t wordCount(std::string_view text) {
    const std::string plain = withoutCodes(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(plain.data());
    // ICU indexes with `int32_t`, so a longer text is counted only up to that limit.
    const auto length = static_cast<int32_t>(std::min<std::size_t>(plain.size(), INT32_MAX));
    std::size_t words = 0;
    bool inWord = false;
    bool apostrophe = false; // an apostrophe right after a word's letters
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, at, length, c);
        // Ill-formed bytes give a negative `c` and end a word. Combining marks count as letters,
        // so a decomposed accent does not split one; digits do not count.
        const bool letter = c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_M_MASK)) != 0;
        if (letter) {
            // "don't" is one word: an apostrophe between letters joins them.
            words += inWord ? 0 : 1;
            inWord = true;
            apostrophe = false;
        } else if (inWord && !apostrophe && (c == '\'' || c == 0x2019)) {
            // The word stays open for one apostrophe only: in "dogs' tails" the space then closes
            // it, giving 2 words.
            apostrophe = true;
        } else {
            inWord = false;
            apostrophe = false;
        }
    }
    return words;
}

} // namespace TalvoKit::ComparableText
