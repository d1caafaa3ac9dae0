#include "TalvoKit/Translate/BlockProtocol.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

namespace TalvoKit::BlockProtocol {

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
        out += text;
    }
    return out;
}

std::map<long long, std::string> split(std::string_view text) {
    static const Regex markerLine(R"(^[ \t]*#@#(\d+)#@#[ \t]*$)", {.multiline = true});
    const auto markers = markerLine.allMatches(text);
    std::map<long long, std::string> blocks;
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
        blocks.insert_or_assign(*number, Text::trimmedTrailingWhitespace(raw));
    }
    return blocks;
}

} // namespace TalvoKit::BlockProtocol
