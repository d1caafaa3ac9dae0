#include "TalvoKit/Translate/BlockProtocol.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>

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
    static const Regex markerLine(R"(^[ \t]*#@#(\d+)#@#[ \t]*$)", {.multiline = true});
    const auto markers = markerLine.allMatches(text);
    std::vector<std::pair<long long, std::string>> blocks;
    for (std::size_t k = 0; k < markers.size(); ++k) {
        const auto number = Text::parseInteger(markers[k].text(1));
        if (!number)
            continue;
        const std::size_t begin = markers[k].end();
        const std::size_t end = k + 1 < markers.size() ? markers[k + 1].begin() : text.size();
        std::string_view raw = text.substr(begin, end - begin);
        while (!raw.empty() && raw.front() == '\n')
            raw.remove_prefix(1);
        while (!raw.empty() && raw.back() == '\n')
            raw.remove_suffix(1);
        blocks.emplace_back(*number, restoredText(Text::trimmedTrailingWhitespace(raw)));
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
    // Any mix of ASCII and full-width signs and digits, spaces allowed between them; a proper
    // marker line matches too and is told apart below.
    static const Regex lookalike(
        R"([#＃][ \t]*(?:[@＠][ \t]*[#＃][ \t]*)?[0-9０-９]+[ \t]*(?:[#＃][ \t]*[@＠][ \t]*)?[#＃])");
    static const Regex markerLine(R"(^[ \t]*#@#\d+#@#[ \t]*$)", {.multiline = true});
    for (const auto& match : lookalike.allMatches(text)) {
        const std::size_t lineBegin = text.rfind('\n', match.begin()) + 1; // npos + 1 is 0
        const std::size_t lineEnd = std::min(text.find('\n', match.end()), text.size());
        const std::string_view line = text.substr(lineBegin, lineEnd - lineBegin);
        if (!markerLine.matchesWhole(line))
            return Text::graphemePrefix(Text::trimmed(line), 40);
    }
    return std::nullopt;
}

std::string protectedText(std::string_view text) {
    static const Regex markerLine(R"(^[ \t]*#@#\d+#@#[ \t]*$)", {.multiline = true});
    return markerLine.replaceAll(
        text, [](const Regex::Match& line) { return replacing(line.text(), fence, protectedFence); });
}

std::string restoredText(std::string_view text) {
    static const Regex protectedLine(R"(^[ \t]*#＠#\d+#＠#[ \t]*$)", {.multiline = true});
    return protectedLine.replaceAll(
        text, [](const Regex::Match& line) { return replacing(line.text(), protectedFence, fence); });
}

} // namespace TalvoKit::BlockProtocol
