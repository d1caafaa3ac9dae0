#include "TalvoKit/Subtitles/SrtTimingLine.h"

#include "TalvoKit/Platform/Text.h"

#include <array>
#include <cstdint>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace TalvoKit {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\f' || c == '\v' || c == '\r' || c == '\n';
}

size_t digitsAt(std::string_view text, size_t at) {
    size_t end = at;
    while (end < text.size() && isDigit(text[end]))
        ++end;
    return end - at;
}

/// One time read from the front of a text: where it ends and what it is written as.
struct Time {
    size_t length = 0;
    std::string written;
    /// Whether it was written the standard way, and so is kept as written.
    bool standard = false;
};

uint64_t numberOf(std::string_view digits) {
    uint64_t value = 0;
    for (const char c : digits)
        value = value * 10 + static_cast<uint64_t>(c - '0');
    return value;
}

std::string twoDigits(uint64_t value) {
    return (value < 10 ? "0" : "") + std::to_string(value);
}

std::string canonical(uint64_t milliseconds) {
    const uint64_t fraction = milliseconds % 1000;
    const uint64_t seconds = milliseconds / 1000;
    std::string out =
        twoDigits(seconds / 3600) + ":" + twoDigits(seconds / 60 % 60) + ":" + twoDigits(seconds % 60) + ",";
    out += (fraction < 100 ? (fraction < 10 ? "00" : "0") : "") + std::to_string(fraction);
    return out;
}

/// A time at the front of `text`: hours, minutes and seconds separated by colons, then, maybe,
/// a comma, point or colon and the fraction. The standard shape is kept as written.
std::optional<Time> timeAt(std::string_view text) {
    const bool negative = text.starts_with('-');
    std::array<std::string_view, 4> parts;
    size_t at = negative ? 1 : 0;
    char separator = 0;
    size_t count = 0;
    for (; count < parts.size(); ++count) {
        if (count > 0) {
            if (at >= text.size() || digitsAt(text, at + 1) == 0)
                break;
            const char c = text[at];
            if (count < 3 ? c != ':' : c != ',' && c != '.' && c != ':')
                break;
            if (count == 3)
                separator = c;
            ++at;
        }
        const size_t digits = digitsAt(text, at);
        if (digits == 0)
            return std::nullopt;
        parts[count] = text.substr(at, digits);
        at += digits;
    }
    if (count < 3)
        return std::nullopt;
    const bool standard = parts[0].size() <= 3 && parts[1].size() == 2 && parts[2].size() == 2 &&
                          count == 4 && separator != ':' && parts[3].size() <= 3;
    if (standard)
        return Time{at, std::string(text.substr(0, at)), true};
    // A negative time has no other form than the standard one; the largest fields are bounded
    // so that no sum can overflow.
    if (negative || parts[0].size() > 9 || parts[1].size() > 2 || parts[2].size() > 2 ||
        (count == 4 && parts[3].size() > 4))
        return std::nullopt;
    const uint64_t fraction = count == 4 ? numberOf(parts[3]) : 0;
    const uint64_t milliseconds =
        ((numberOf(parts[0]) * 60 + numberOf(parts[1])) * 60 + numberOf(parts[2])) * 1000 + fraction;
    return Time{at, canonical(milliseconds)};
}

/// Past the white space at `at`, Unicode's included (a no-break space before the first time).
size_t skipSpaces(std::string_view text, size_t at) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int64_t>(text.size());
    while (at < text.size()) {
        if (data[at] < 0x80) {
            if (!isSpace(text[at]))
                break;
            ++at;
            continue;
        }
        auto next = static_cast<int64_t>(at);
        UChar32 c = 0;
        U8_NEXT(data, next, length, c);
        if (c < 0 || !u_isUWhiteSpace(c))
            break;
        at = static_cast<size_t>(next);
    }
    return at;
}

/// Whether what begins at `at` begins like a time: digits, a colon and a digit.
bool timeLikeAt(std::string_view text, size_t at) {
    const size_t digits = digitsAt(text, at);
    return digits > 0 && at + digits + 1 < text.size() && text[at + digits] == ':' &&
           isDigit(text[at + digits + 1]);
}

/// The length of the arrow at `at` ("-->" or "->"), 0 when there is none.
size_t arrowAt(std::string_view text, size_t at) {
    if (text.substr(at, 3) == "-->")
        return 3;
    return text.substr(at, 2) == "->" ? 2 : 0;
}

} // namespace

std::optional<SrtTimingLine> SrtTimingLine::read(std::string_view line) {
    // Most lines of a file are text lines, and every timing line holds an arrow.
    if (line.find("->") == std::string_view::npos)
        return std::nullopt;
    size_t at = skipSpaces(line, 0);
    const auto start = timeAt(line.substr(at));
    if (!start)
        return std::nullopt;
    at = skipSpaces(line, at + start->length);
    const size_t arrow = arrowAt(line, at);
    if (arrow == 0)
        return std::nullopt;
    at = skipSpaces(line, at + arrow);
    const auto end = timeAt(line.substr(at));
    if (!end)
        return std::nullopt;
    at += end->length;
    // A digit right after the end time would be part of it, had it been readable; and what
    // follows a time written another way is set apart from it ("00:00:0x,000" is no time).
    if (at < line.size() && (isDigit(line[at]) || (!end->standard && !isSpace(line[at]))))
        return std::nullopt;
    const auto extra = line.substr(at);
    return SrtTimingLine{start->written, end->written,
                         extra.empty() ? std::string() : Text::trimmedTrailingWhitespace(extra)};
}

bool SrtTimingLine::looksLikeOne(std::string_view line) {
    size_t arrow = line.find("->");
    if (arrow == std::string_view::npos)
        return false;
    if (arrow > 0 && line[arrow - 1] == '-')
        --arrow; // the long arrow
    size_t first = skipSpaces(line, 0);
    if (first < line.size() && line[first] == '-')
        ++first;
    const std::string before =
        first < arrow ? Text::trimmedTrailingWhitespace(line.substr(first, arrow - first)) : "";
    // A time before the arrow (it begins like one and ends in a digit) and one after it.
    return timeLikeAt(line, first) && !before.empty() && isDigit(before.back()) &&
           timeLikeAt(line, skipSpaces(line, arrow + arrowAt(line, arrow)));
}

} // namespace TalvoKit
