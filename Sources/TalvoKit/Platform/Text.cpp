/*
 * Decodes raw bytes into UTF-8 and trims, folds, filters, measures, splits and parses UTF-8 text.
 * Much of it walks code points with ICU's macros, where a negative value marks an ill-formed
 * sequence and each caller decides whether that stops, fails or gets repaired. Several functions
 * first look for plain ASCII or other simple text and turn to ICU only when that test fails, so
 * both routes must give the same result. The only state kept between calls is a break iterator per
 * thread and the normalizers, each made on first use, so the functions can be called in any order.
 */
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <memory>
#include <nlohmann/json.hpp>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

namespace TalvoKit::Text {
namespace {

/// Walks the code points of a UTF-8 text; invalid sequences come out as negative values.
template <typename Visit> void forEachCodePoint(std::string_view text, Visit visit) {
    // Offsets are `int32_t`, so the text must be shorter than 2^31 bytes.
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    int32_t offset = 0;
    while (offset < length) {
        const int32_t start = offset;
        UChar32 c = 0;
        // Moves `offset` past one code point or one ill-formed sequence, at least one byte, so the
        // loop ends and [start, offset) is exactly what `c` was read from: for "é" at 0, start is
        // 0 and offset 2.
        U8_NEXT(bytes, offset, length, c);
        if (!visit(c, start, offset))
            return;
    }
}

// Narrows [begin, end) from both sides, or from the end alone when `leading` is false, and copies
// once. An ill-formed sequence counts as content and stops the trimming.
template <typename IsTrimmed>
std::string trimmedBy(std::string_view text, IsTrimmed isTrimmed, bool leading) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t begin = 0;
    auto end = static_cast<int32_t>(text.size());
    while (leading && begin < end) {
        int32_t next = begin;
        UChar32 c = 0;
        U8_NEXT(bytes, next, end, c);
        if (c < 0 || !isTrimmed(c))
            break;
        begin = next;
    }
    // When the first loop has used up the whole text, begin equals end, this one does not run and
    // the result is empty. `begin` is also the limit that keeps the backward step inside what is
    // left.
    while (end > begin) {
        int32_t previous = end;
        UChar32 c = 0;
        U8_PREV(bytes, begin, previous, c);
        if (c < 0 || !isTrimmed(c))
            break;
        end = previous;
    }
    return std::string(text.substr(static_cast<size_t>(begin), static_cast<size_t>(end - begin)));
}

// Category Zs takes in the no-break space and the ideographic space, but no line break: a line
// feed is a control character, so it stays and stops a trim.
bool isSpaceOrTab(UChar32 c) {
    return c == '\t' || u_charType(c) == U_SPACE_SEPARATOR;
}

/// An ASCII byte that is neither a space nor a tab: a text that starts and ends with one has
/// nothing to trim of category Zs (whose members are the space or non-ASCII) or tabs.
bool isPlainEdge(char c) {
    return static_cast<unsigned char>(c) < 0x80 && c != ' ' && c != '\t';
}

bool isASCII(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

/// One character break iterator per thread: creating one is far dearer than reusing it.
icu::BreakIterator& characterBreaks() {
    // An iterator holds the text and position it is working on, so threads cannot share one. If
    // making it throws, the variable stays uninitialised and the thread's next call tries again.
    thread_local std::unique_ptr<icu::BreakIterator> iterator = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::BreakIterator> made(
            icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
        if (U_FAILURE(status))
            throw std::runtime_error("ICU character break iterator unavailable");
        return made;
    }();
    return *iterator; // NOLINT(clang-analyzer-cplusplus.NewDelete): the analyzer loses track of thread_local
                      // owners
}

/// Byte offset after the first `count` grapheme clusters, and how many clusters were seen.
std::pair<size_t, size_t> graphemeBoundary(std::string_view text, size_t count) {
    // In ASCII only CR LF joins two bytes into one cluster, so without a CR bytes and clusters are
    // the same number. "a\r\n" has three bytes but two clusters and must go to ICU.
    if (isASCII(text) && text.find('\r') == std::string_view::npos) {
        const size_t taken = std::min(count, text.size());
        return {taken, taken};
    }
    UErrorCode status = U_ZERO_ERROR;
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<int64_t>(text.size()), &status);
    auto& breaks = characterBreaks();
    // The iterator goes on referring to this text after the return, so whoever uses it must set a
    // text of their own first.
    breaks.setText(utext, status);
    size_t seen = 0;
    int32_t boundary = 0;
    // Stops at `count` clusters or at the end of the text, whichever comes first. For "añb" and a
    // count of 2 the boundaries are 1 and 3, giving {3, 2}; a count of 0 gives {0, 0}.
    for (int32_t next = breaks.next(); next != icu::BreakIterator::DONE && seen < count;
         next = breaks.next()) {
        boundary = next;
        ++seen;
    }
    utext_close(utext);
    return {static_cast<size_t>(boundary), seen};
}

// Case mapping in ICU works on UTF-16, hence the round trip. The root locale keeps the result the
// same whatever the user's language, where Turkish rules would map "i" differently.
std::string viaUnicodeString(std::string_view text, bool upper) {
    auto unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (upper)
        unicode.toUpper(icu::Locale::getRoot());
    else
        unicode.toLower(icu::Locale::getRoot());
    std::string result;
    unicode.toUTF8String(result);
    return result;
}

// The mask has one bit per general category. The walk stops at the first match; ill-formed
// sequences match nothing, and an empty text gives false.
bool containsCategory(std::string_view text, uint32_t mask) {
    bool found = false;
    forEachCodePoint(text, [&](UChar32 c, int32_t, int32_t) {
        found = c >= 0 && (U_GET_GC_MASK(c) & mask) != 0;
        return !found;
    });
    return found;
}

// The macro checks nothing, so `c` must be a real code point and not a surrogate; the callers rule
// those out beforehand.
void appendCodePoint(std::string& out, UChar32 c) {
    std::array<uint8_t, U8_MAX_LENGTH> buffer{};
    int32_t length = 0;
    U8_APPEND_UNSAFE(buffer, length, c);
    out.append(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(length));
}

/// Copies runs of ASCII bytes to `out` as they are and hands every other byte to `visit`,
/// which appends its decoding; stops when `visit` returns false.
template <typename Visit> void forEachHighByte(std::string_view bytes, std::string& out, Visit visit) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = start;
        while (end < bytes.size() && static_cast<unsigned char>(bytes[end]) < 0x80)
            ++end;
        out.append(bytes.substr(start, end - start));
        // The text may end in an ASCII run, which has just been copied, so there is no byte left
        // to visit. "a\xE9b" copies "a", visits E9, copies "b" and returns here.
        if (end == bytes.size() || !visit(static_cast<unsigned char>(bytes[end])))
            return;
        start = end + 1;
    }
}

/// Windows-1252 for 0x80–0x9F; 0 marks the five bytes the code page leaves unassigned.
constexpr std::array<UChar32, 32> windows1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

/// Whether a bidirectional control starts at `at`: all nine are E2 80 AA-AE and E2 81 A6-A9 in
/// UTF-8.
bool isBidiControlAt(std::string_view text, std::size_t at) {
    // All three bytes must lie inside the text, so the last position that can match is size - 3.
    if (at + 2 >= text.size() || text[at] != '\xE2')
        return false;
    const auto second = static_cast<unsigned char>(text[at + 1]);
    const auto third = static_cast<unsigned char>(text[at + 2]);
    return (second == 0x80 && third >= 0xAA && third <= 0xAE) ||
           (second == 0x81 && third >= 0xA6 && third <= 0xA9);
}

/// Whether a default-ignorable code point is one `withoutInvisibleCharacters` keeps.
bool isKeptIgnorable(UChar32 c) {
    // The joiner, the variation selectors and the tag characters change how their neighbours are
    // drawn, as in joined emoji and some flags, so dropping them would alter visible text. The
    // direction controls among these are the business of `withoutBidiControls`, which leaves the
    // marks U+200E, U+200F and U+061C in place.
    return c == 0x200D || (c >= 0x200E && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069) || c == 0x061C || (c >= 0xFE00 && c <= 0xFE0F) ||
           (c >= 0xE0020 && c <= 0xE007F) || (c >= 0xE0100 && c <= 0xE01EF);
}

/// ICU's normalizer of one form, made once. ICU makes it on first use behind a lock of its own,
/// which ThreadSanitizer cannot see in ICU's uninstrumented code; made through a static of ours,
/// every thread that uses it is seen to come after its making. Null when ICU cannot make it.
template <const icu::Normalizer2* (*instance)(UErrorCode&)> const icu::Normalizer2* madeOnce() {
    // Each `instance` function makes its own copy of this template, and so its own static. A
    // failure is remembered too: the null stays for the life of the process. ICU owns the
    // normalizer, so nothing here deletes it.
    static const icu::Normalizer2* const normalizer = [] {
        UErrorCode status = U_ZERO_ERROR;
        const icu::Normalizer2* made = instance(status);
        return U_SUCCESS(status) ? made : nullptr;
    }();
    return normalizer;
}

std::string normalizedBy(const icu::Normalizer2* normalizer, std::string_view text) {
    // Ill-formed bytes become U+FFFD before ICU sees them. If the normalizer is missing or fails,
    // this repaired text is returned without being normalized, so the result is valid UTF-8 either
    // way.
    std::string repaired = isUTF8(text) ? std::string(text) : repairedUTF8(text);
    if (normalizer == nullptr)
        return repaired;
    UErrorCode status = U_ZERO_ERROR;
    std::string out;
    icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(repaired.size()));
    normalizer->normalizeUTF8(0, icu::StringPiece(repaired.data(), static_cast<int32_t>(repaired.size())),
                              sink, nullptr, status);
    return U_SUCCESS(status) ? out : repaired;
}

/// The case-folded NFKC form of a code point that needs no normalizer: ASCII, the Latin-1
/// letters and the marks of Spanish and English subtitles, which compose with nothing that
/// follows them. False for every other code point.
bool appendSimpleFolding(std::string& out, UChar32 c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c));
        return true;
    }
    // The signs × (D7) and ÷ (F7) sit among the letters without being any, and ß (DF) folds to two
    // letters, "ss"; all three are left to the normalizer.
    const bool latinLetter = c >= 0xC0 && c <= 0xFF && c != 0xD7 && c != 0xF7 && c != 0xDF;
    const bool mark = c == 0xA1 || c == 0xAB || c == 0xBB || c == 0xBF || c == 0x2013 || c == 0x2014 ||
                      (c >= 0x2018 && c <= 0x201F) || c == 0x266A || c == 0x266B;
    // NFKC spells the ellipsis as three full stops, so "…" and "..." compare equal.
    if (c == 0x2026) {
        out += "...";
        return true;
    }
    if (!latinLetter && !mark)
        return false;
    // Latin-1 capitals from C0 to DE lie 0x20 below their small letters: Ñ (D1) becomes ñ (F1).
    // Marks and small letters pass as they are.
    appendCodePoint(out, latinLetter && c <= 0xDE ? c + 0x20 : c);
    return true;
}

/// `foldedForComparison` without ICU's normalizer, for text made only of what
/// `appendSimpleFolding` folds; none otherwise.
std::optional<std::string> simplyFolded(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool simple = true;
    forEachCodePoint(text, [&](UChar32 c, int32_t, int32_t end) {
        // A combining mark after a letter composes with it: the normalizer's work.
        const auto next = static_cast<size_t>(end) < text.size() ? static_cast<unsigned char>(text[end]) : 0;
        // CC and CD lead the UTF-8 form of U+0300 to U+037F, where the common combining accents
        // are. "n" followed by CC 83 gives up here, and the normalizer makes it "ñ".
        const bool composes = next == 0xCC || next == 0xCD;
        simple = c >= 0 && !composes && appendSimpleFolding(out, c);
        return simple;
    });
    // What `out` holds by now is only the part before the first difficult code point, so it is
    // dropped and the caller starts again with ICU.
    if (!simple)
        return std::nullopt;
    return out;
}

/// Whether the text may hold a default-ignorable code point: all of them but the soft hyphen
/// (C2 AD) start with one of these bytes in UTF-8.
bool mayHoldIgnorables(std::string_view text) {
    // A false alarm costs only time, since the caller then tests every code point: "—" (E2 80 94)
    // gives true although it is visible. A missed lead byte would leave its characters in the
    // text.
    for (std::size_t k = 0; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c == 0xCD || c == 0xD8 || c == 0xE1 || c == 0xE2 || c == 0xE3 || c == 0xEF || c == 0xF0 ||
            c == 0xF3 ||
            (c == 0xC2 && k + 1 < text.size() && static_cast<unsigned char>(text[k + 1]) == 0xAD))
            return true;
    }
    return false;
}

} // namespace

// Uses Unicode's White_Space property, so line breaks go as well as spaces.
std::string trimmed(std::string_view text) {
    return trimmedBy(
        text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }, true);
}

// Only the ASCII space and the tab go; a no-break space or a line feed at an edge stays.
std::string trimmedBlanks(std::string_view text) {
    return trimmedBy(
        text, [](UChar32 c) { return c == ' ' || c == '\t'; }, true);
}

// Leading indentation is kept, and a line feed at the end stops the trim before any spaces in
// front of it.
std::string trimmedTrailingSpaces(std::string_view text) {
    return trimmedBy(text, isSpaceOrTab, false);
}

std::string trimmedSpaces(std::string_view text) {
    // Only the two edge bytes matter, whatever lies between them. A text with a non-ASCII edge,
    // such as "él", takes the full route and comes out unchanged.
    if (!text.empty() && isPlainEdge(text.front()) && isPlainEdge(text.back()))
        return std::string(text);
    return trimmedBy(text, isSpaceOrTab, true);
}

std::string trimmedTrailingWhitespace(std::string_view text) {
    // An ASCII last byte that is not white space ends the text as it is.
    if (!text.empty() && static_cast<unsigned char>(text.back()) < 0x80 &&
        !u_isUWhiteSpace(static_cast<unsigned char>(text.back())))
        return std::string(text);
    return trimmedBy(
        text, [](UChar32 c) { return u_isUWhiteSpace(c) != 0; }, false);
}

// An empty text is blank; one holding a line feed is not, unlike in `isWhiteSpace`.
bool isBlank(std::string_view text) {
    for (size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte == ' ' || byte == '\t')
            continue;
        if (byte < 0x80)
            return false;
        bool blank = true;
        // Only one-byte characters were passed so far, so `i` is at the start of a sequence and
        // the rest can be read as code points. The walk decides for the whole remainder, and an
        // ill-formed sequence makes it not blank.
        forEachCodePoint(text.substr(i), [&](UChar32 c, int32_t, int32_t) {
            blank = c >= 0 && isSpaceOrTab(c);
            return blank;
        });
        return blank;
    }
    return true;
}

// Line breaks count as white space here. An empty text gives true, an ill-formed sequence false.
bool isWhiteSpace(std::string_view text) {
    bool white = true;
    forEachCodePoint(text, [&](UChar32 c, int32_t, int32_t) {
        white = c >= 0 && u_isUWhiteSpace(c);
        return white;
    });
    return white;
}

std::string lowercased(std::string_view text) {
    if (isASCII(text)) {
        std::string result(text);
        for (char& c : result)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return result;
    }
    return viaUnicodeString(text, false);
}

// The result may differ in length from the text: "ß" becomes "SS".
std::string uppercased(std::string_view text) {
    if (isASCII(text)) {
        std::string result(text);
        for (char& c : result)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return result;
    }
    return viaUnicodeString(text, true);
}

std::size_t graphemeCount(std::string_view text) {
    // A text has at most as many clusters as bytes, so this count does not cut the walk short.
    return graphemeBoundary(text, text.size()).second;
}

// Cuts only between clusters, so a letter keeps its combining accents. A count beyond the end
// returns the whole text.
std::string graphemePrefix(std::string_view text, std::size_t count) {
    return std::string(text.substr(0, graphemeBoundary(text, count).first));
}

// A combining accent on its own is enough here but not for `containsLetter`; digits and
// punctuation satisfy neither.
bool containsLetterOrMark(std::string_view text) {
    return containsCategory(text, U_GC_L_MASK | U_GC_M_MASK);
}

bool containsLetter(std::string_view text) {
    return containsCategory(text, U_GC_L_MASK);
}

bool isUTF8(std::string_view bytes) {
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    const auto length = static_cast<int64_t>(bytes.size());
    for (int64_t offset = 0; offset < length;) {
        // Runs of ASCII, the most of a subtitle file, are passed eight bytes at a time.
        if (uint64_t word = 0; offset + 8 <= length) {
            // Copied rather than read through a cast pointer, since `offset` need not be aligned
            // for a 64-bit word. Byte order does not matter, as the mask is the same in every
            // byte.
            std::memcpy(&word, data + offset, sizeof word);
            if ((word & 0x8080808080808080ULL) == 0) {
                offset += 8;
                continue;
            }
        }
        // Reached when the next eight bytes hold a non-ASCII one or fewer than eight remain; the
        // ASCII bytes before it pass singly.
        if (data[offset] < 0x80) {
            ++offset;
            continue;
        }
        UChar32 c = 0;
        // Overlong forms, encoded surrogates and sequences cut off by the end of the text all come
        // out negative.
        U8_NEXT(data, offset, length, c);
        if (c < 0)
            return false;
    }
    return true;
}

// The bytes are checked, not changed, so a byte order mark at the start stays in the result.
std::optional<std::string> decodeUTF8(std::string_view bytes) {
    if (!isUTF8(bytes))
        return std::nullopt;
    return std::string(bytes);
}

std::optional<std::string> decodeWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    bool unassigned = false;
    forEachHighByte(bytes, out, [&](unsigned char value) {
        UChar32 mapped = value;
        if (value <= 0x9F) {
            // `forEachHighByte` hands over only bytes from 0x80, so the index is between 0 and 31:
            // 0x93 gives 19, the left quote U+201C. From 0xA0 up the byte is its own code point.
            mapped = windows1252High.at(value - 0x80U);
            unassigned = mapped == 0;
        }
        if (!unassigned)
            appendCodePoint(out, mapped);
        return !unassigned;
    });
    // One unassigned byte, such as 0x81, refuses the whole text, so the caller can tell that it is
    // not Windows-1252.
    if (unassigned)
        return std::nullopt;
    return out;
}

std::optional<std::string> decodeUTF16(std::string_view bytes) {
    // The byte order mark is required and decides the order of the bytes; without one, or with an
    // odd number of bytes, nothing is decoded.
    const bool littleEndian = bytes.starts_with("\xFF\xFE");
    if ((!littleEndian && !bytes.starts_with("\xFE\xFF")) || bytes.size() % 2 != 0)
        return std::nullopt;
    std::u16string units;
    units.reserve(bytes.size() / 2);
    // Starts after the mark, which is not part of the result; a text of the mark alone gives an
    // empty string. The even size guarantees that `p + 1` exists. FF FE F1 00 yields the unit
    // 00F1, "ñ".
    for (size_t p = 2; p < bytes.size(); p += 2) {
        const auto first = static_cast<unsigned char>(bytes[p]);
        const auto second = static_cast<unsigned char>(bytes[p + 1]);
        units.push_back(
            static_cast<char16_t>(littleEndian ? (second << 8U) | first : (first << 8U) | second));
    }
    std::string out;
    out.reserve(units.size());
    const char16_t* data = units.data();
    const auto length = static_cast<int64_t>(units.size());
    for (int64_t offset = 0; offset < length;) {
        UChar32 c = 0;
        U16_NEXT(data, offset, length, c);
        // A proper pair has already been joined into one code point, so a surrogate seen here has
        // no partner. Appending it would produce ill-formed UTF-8.
        if (U_IS_SURROGATE(c))
            return std::nullopt;
        appendCodePoint(out, c);
    }
    return out;
}

// Cannot fail, since each byte is its own code point. Bytes 0x80 to 0x9F become control
// characters, not the quotes and dashes that `decodeWindows1252` makes of them.
std::string decodeLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 4);
    forEachHighByte(bytes, out, [&](unsigned char value) {
        appendCodePoint(out, value);
        return true;
    });
    return out;
}

std::string repairedUTF8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    forEachCodePoint(bytes, [&](UChar32 c, int32_t start, int32_t end) {
        // One replacement character stands for each ill-formed sequence the walk reports: "a\xFFb"
        // becomes "a", U+FFFD, "b". Valid sequences are copied byte for byte.
        if (c < 0)
            appendCodePoint(out, 0xFFFD);
        else
            out.append(bytes.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        return true;
    });
    return out;
}

std::string unifiedLineEndings(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t copied = 0;
    for (size_t found = text.find('\r'); found != std::string_view::npos; found = text.find('\r', copied)) {
        out.append(text.substr(copied, found - copied));
        out += '\n';
        copied = found + 1;
        // CR LF counts as one line ending, a lone CR as another: "a\r\n\rb" becomes "a\n\nb".
        if (copied < text.size() && text[copied] == '\n')
            ++copied;
    }
    out.append(text.substr(copied));
    return out;
}

// CR is dropped as well, so text whose lines end in a lone CR must pass through
// `unifiedLineEndings` first or its lines run together. DEL and the controls from U+0080 to U+009F
// stay.
std::string withoutControlCharacters(std::string_view text) {
    // Bytes below 0x20 never occur inside a UTF-8 sequence, so dropping them keeps it valid.
    std::string kept;
    kept.reserve(text.size());
    // Where `char` is signed, bytes from 0x80 up are negative; without the cast they would fail
    // the comparison and every accented letter would be lost.
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 0x20 || c == '\t' || c == '\n')
            kept.push_back(c);
    return kept;
}

std::string withoutBidiControls(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (isBidiControlAt(text, i)) {
            // Together with the loop's own step this passes the three bytes of the control.
            i += 2;
            continue;
        }
        kept.push_back(text[i]);
    }
    return kept;
}

// Uses the same test as `withoutBidiControls`, so it is true exactly when that function would
// remove something.
bool holdsBidiControls(std::string_view text) {
    // Every one starts with the byte E2, which most lines never hold.
    for (auto at = text.find('\xE2'); at != std::string_view::npos; at = text.find('\xE2', at + 1))
        if (isBidiControlAt(text, at))
            return true;
    return false;
}

std::string normalizedNFC(std::string_view text) {
    // Most subtitle text is ASCII, which every normal form leaves as it is.
    if (isASCII(text))
        return std::string(text);
    // Composes letters with their accents, "n" and U+0303 into "ñ", and repairs ill-formed bytes
    // on the way.
    return normalizedBy(madeOnce<&icu::Normalizer2::getNFCInstance>(), text);
}

// The result is a key for comparing, not text to show: "Ñandú…" becomes "ñandú...". Both routes
// must fold alike, or two spellings of one text could differ by the route taken.
std::string foldedForComparison(std::string_view text) {
    if (auto folded = simplyFolded(text))
        return std::move(*folded);
    return normalizedBy(madeOnce<&icu::Normalizer2::getNFKCCasefoldInstance>(), text);
}

std::string withoutInvisibleCharacters(std::string_view text) {
    if (!mayHoldIgnorables(text))
        return std::string(text);
    std::string kept;
    kept.reserve(text.size());
    forEachCodePoint(text, [&](UChar32 c, int32_t start, int32_t end) {
        // Ill-formed bytes are kept as they are, and the test for them must come first because the
        // property lookup needs a real code point. The soft hyphen, the zero-width space and
        // U+FEFF are among those dropped.
        if (c < 0 || !u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || isKeptIgnorable(c))
            kept.append(text.substr(static_cast<size_t>(start), static_cast<size_t>(end - start)));
        return true;
    });
    return kept;
}

// Empty pieces are kept, so n separators give n + 1 pieces: "a,,b" gives "a", "" and "b", and an
// empty text gives one empty piece. `joined` with the same separator restores the text.
std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    pieces.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), separator)) + 1);
    size_t start = 0;
    while (true) {
        const size_t found = text.find(separator, start);
        if (found == std::string_view::npos) {
            pieces.emplace_back(text.substr(start));
            return pieces;
        }
        pieces.emplace_back(text.substr(start, found - start));
        start = found + 1;
    }
}

// The separator goes between pieces only; no pieces give an empty text.
std::string joined(const std::vector<std::string>& pieces, std::string_view separator) {
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0)
            out += separator;
        out += pieces[i];
    }
    return out;
}

bool hasSuffix(std::string_view text, std::string_view suffix) {
    return text.ends_with(suffix);
}

bool hasPrefix(std::string_view text, std::string_view prefix) {
    return text.starts_with(prefix);
}

std::optional<long long> parseInteger(std::string_view text) {
    std::string_view digits = text;
    // `from_chars` takes a minus but refuses a plus, so one plus is removed by hand.
    if (!digits.empty() && digits.front() == '+')
        digits.remove_prefix(1);
    // Refuses "+-5", which would otherwise pass as -5 once its plus is gone.
    if (digits.empty() || (digits.front() == '-' && text.front() == '+'))
        return std::nullopt;
    long long value = 0;
    const auto* end = digits.data() + digits.size();
    const auto [stop, error] = std::from_chars(digits.data(), end, value);
    // The whole text must be the number: "12 " stops early and is refused, as is a value outside
    // the range of `long long`.
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

std::optional<double> parseDecimal(std::string_view text) {
    std::string_view number = text;
    if (!number.empty() && number.front() == '+')
        number.remove_prefix(1);
    if (number.empty() || number.front() == '+' || (number.front() == '-' && text.front() == '+'))
        return std::nullopt;
    double value = 0;
    const auto* end = number.data() + number.size();
    // Ignores the locale: the decimal separator is a point, so "2,5" stops at the comma and is
    // refused, while "1e3" gives 1000.
    const auto [stop, error] = std::from_chars(number.data(), end, value);
    // `from_chars` also reads "inf" and "nan", which the last test turns away.
    if (error != std::errc() || stop != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::string quoted(std::string_view text) {
    // Writes a compact JSON string: quotes, backslashes and control characters are escaped, and
    // accented letters stay readable. The `replace` handler puts U+FFFD for ill-formed UTF-8,
    // where the default would throw.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// Quoting each item keeps a comma inside one apart from the separators. No items give "[]".
std::string bracketList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            out += ", ";
        out += Text::quoted(items[i]);
    }
    return out + "]";
}

// The order follows no language's alphabet: "Z" comes before "a", and "á" after "z".
std::vector<std::string> sortedByCodePoint(std::vector<std::string> texts) {
    // UTF-8 byte order is code-point order.
    std::sort(texts.begin(), texts.end());
    return texts;
}

} // namespace TalvoKit::Text
