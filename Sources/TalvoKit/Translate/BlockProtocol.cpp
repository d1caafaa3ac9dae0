#include "TalvoKit/Translate/BlockProtocol.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <unicode/uchar.h>
#include <unicode/utf8.h>
#include <vector>

namespace TalvoKit::BlockProtocol {
namespace {

constexpr std::string_view fence = "#@#";
constexpr std::string_view protectedFence = "#＠#";

/// Every `from` in `text` replaced by `to`.
std::string replacing(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    std::size_t start = 0;
    for (auto at = text.find(from); at != std::string_view::npos; at = text.find(from, start)) {
        out.append(text.substr(start, at - start)).append(to);
        start = at + from.size();
    }
    return out.append(text.substr(start));
}

/// A line of an answer: where it begins, where it ends before its terminator, and where the next
/// one begins (npos after the last). The terminators are those of ICU's multiline patterns.
struct Line {
    std::size_t begin;
    std::size_t end;
    std::size_t next;
};

Line lineAt(std::string_view text, std::size_t begin) {
    for (std::size_t k = begin; k < text.size(); ++k) {
        const auto c = static_cast<unsigned char>(text[k]);
        if (c == '\n' || c == '\v' || c == '\f')
            return {begin, k, k + 1};
        if (c == '\r')
            return {begin, k, k + 1 < text.size() && text[k + 1] == '\n' ? k + 2 : k + 1};
        if (c == 0xC2 && text.substr(k + 1, 1) == "\x85") // NEL
            return {begin, k, k + 2};
        if (c == 0xE2 && (text.substr(k + 1, 2) == "\x80\xA8" || text.substr(k + 1, 2) == "\x80\xA9"))
            return {begin, k, k + 3}; // line and paragraph separators
    }
    return {begin, text.size(), std::string_view::npos};
}

/// The value of one or more decimal digits of any script, as a pattern's \d reads them; none
/// for anything else, or for a value beyond 64 bits.
std::optional<long long> decimalValue(std::string_view text) {
    const auto* data = reinterpret_cast<const uint8_t*>(text.data());
    const auto length = static_cast<int32_t>(text.size());
    if (length == 0 || text.size() > INT32_MAX)
        return std::nullopt;
    unsigned long long value = 0;
    for (int32_t at = 0; at < length;) {
        UChar32 c = 0;
        U8_NEXT(data, at, length, c);
        if (c < 0 || u_charType(c) != U_DECIMAL_DIGIT_NUMBER)
            return std::nullopt;
        const auto digit = static_cast<unsigned long long>(u_charDigitValue(c));
        if (value > (static_cast<unsigned long long>(LLONG_MAX) - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return static_cast<long long>(value);
}

std::string_view trimmedBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

/// The number part of a line that reads as a marker with `fence`: the fence, the number and the
/// fence, with blanks around the number or the whole, markdown emphasis around it ("**", "_",
/// "`") or a colon after it. None for any other line.
std::optional<std::string_view> markerNumber(std::string_view line, std::string_view fence) {
    std::string_view content = trimmedBlanks(line);
    constexpr std::string_view emphasis = "*_`";
    while (!content.empty() && emphasis.find(content.front()) != std::string_view::npos)
        content.remove_prefix(1);
    while (!content.empty() && emphasis.find(content.back()) != std::string_view::npos)
        content.remove_suffix(1);
    content = trimmedBlanks(content);
    if (content.ends_with(':'))
        content = trimmedBlanks(content.substr(0, content.size() - 1));
    if (content.size() < 2 * fence.size() + 1 || !content.starts_with(fence) || !content.ends_with(fence))
        return std::nullopt;
    const std::string_view number =
        trimmedBlanks(content.substr(fence.size(), content.size() - 2 * fence.size()));
    if (!decimalValue(number))
        return std::nullopt;
    return number;
}

/// A marker line of an answer. Read by hand: an answer of a hundred blocks holds a hundred of
/// them, and a pattern run over it costs more than the rest of the answer's handling.
struct Marker {
    std::size_t begin;
    std::size_t end;
    long long number;
};

std::vector<Marker> markersIn(std::string_view text) {
    std::vector<Marker> markers;
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const Line line = lineAt(text, at);
        at = line.next;
        if (const auto number = markerNumber(text.substr(line.begin, line.end - line.begin), fence))
            markers.push_back({line.begin, line.end, *decimalValue(*number)});
    }
    return markers;
}

/// `text` with every line that reads as a marker with the fence `from` written with `to`.
std::string withFencesOfMarkerLines(std::string_view text, std::string_view from, std::string_view to) {
    std::string out;
    for (std::size_t at = 0; at != std::string_view::npos;) {
        const Line line = lineAt(text, at);
        const std::string_view content = text.substr(line.begin, line.end - line.begin);
        out += markerNumber(content, from) ? replacing(content, from, to) : std::string(content);
        out +=
            text.substr(line.end, (line.next == std::string_view::npos ? text.size() : line.next) - line.end);
        at = line.next;
    }
    return out;
}

} // namespace

std::string marker(long long n) {
    return "#@#" + std::to_string(n) + "#@#";
}

std::string build(const std::vector<std::pair<long long, std::string>>& blocks) {
    std::string out;
    for (const auto& [number, text] : blocks) {
        if (!out.empty())
            out += '\n';
        out += marker(number);
        out += '\n';
        out += protectedText(text);
    }
    return out;
}

std::vector<std::pair<long long, std::string>> blocksInOrder(std::string_view text) {
    const auto markers = markersIn(text);
    std::vector<std::pair<long long, std::string>> blocks;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const long long number = markers[k].number;
        const std::size_t begin = markers[k].end;
        const std::size_t end = k + 1 < markers.size() ? markers[k + 1].begin : text.size();
        std::string_view raw = text.substr(begin, end - begin);
        while (!raw.empty() && raw.front() == '\n')
            raw.remove_prefix(1);
        while (!raw.empty() && raw.back() == '\n')
            raw.remove_suffix(1);
        blocks.emplace_back(number, restoredText(Text::trimmedTrailingWhitespace(raw)));
    }
    return blocks;
}

std::map<long long, std::string> split(std::string_view text) {
    std::map<long long, std::string> blocks;
    for (auto& [number, block] : blocksInOrder(text))
        blocks.insert_or_assign(number, std::move(block));
    return blocks;
}

std::optional<std::string> foreignMarker(std::string_view text) {
    // Any mix of ASCII and full-width signs and digits, spaces allowed between them; a line that
    // reads as a marker matches too and is told apart below.
    static const Regex lookalike(
        R"([#＃][ \t]*(?:[@＠][ \t]*[#＃][ \t]*)?[0-9０-９]+[ \t]*(?:[#＃][ \t]*[@＠][ \t]*)?[#＃])");
    for (const auto& match : lookalike.allMatches(text)) {
        const std::size_t lineBegin = text.rfind('\n', match.begin()) + 1; // npos + 1 is 0
        const std::size_t lineEnd = std::min(text.find('\n', match.end()), text.size());
        const std::string_view line = text.substr(lineBegin, lineEnd - lineBegin);
        if (!markerNumber(Text::trimmedTrailingWhitespace(line), fence))
            return Text::graphemePrefix(Text::trimmed(line), 40);
    }
    return std::nullopt;
}

std::string protectedText(std::string_view text) {
    // Hardly any subtitle holds the fence; those that do not need no line looked at.
    if (text.find(fence) == std::string_view::npos)
        return std::string(text);
    return withFencesOfMarkerLines(text, fence, protectedFence);
}

std::string restoredText(std::string_view text) {
    if (text.find(protectedFence) == std::string_view::npos)
        return std::string(text);
    return withFencesOfMarkerLines(text, protectedFence, fence);
}

} // namespace TalvoKit::BlockProtocol
