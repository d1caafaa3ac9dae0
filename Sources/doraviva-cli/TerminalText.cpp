#include "doraviva-cli/TerminalText.h"

#include <array>

namespace DoravIVA::TerminalText {
namespace {

constexpr std::array<char, 16> hexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};

std::string hex(unsigned char byte) {
    return {hexDigits.at(byte >> 4), hexDigits.at(byte & 0xF)};
}

bool isControl(unsigned char byte) {
    return (byte < 0x20 && byte != '\n' && byte != '\t') || byte == 0x7F;
}

} // namespace

std::string shown(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (isControl(byte)) {
            out += "\\x" + hex(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: the C1 controls, which some terminals obey like ESC sequences.
            out += "\\u00" + hex(next);
            ++i;
        } else {
            out += static_cast<char>(byte);
        }
    }
    return out;
}

} // namespace DoravIVA::TerminalText
