#include "doraviva-cli/TerminalText.h"

#include <array>

namespace DoravIVA::TerminalText {
namespace {

constexpr std::array<char, 16> hexDigits = {'0', '1', '2', '3', '4', '5', '6', '7',
                                            '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
constexpr std::string_view openQuote = "\xC2\xAB";  // «
constexpr std::string_view closeQuote = "\xC2\xBB"; // »

std::string hex(unsigned char byte) {
    return {hexDigits.at(byte >> 4), hexDigits.at(byte & 0xF)};
}

/// Whether a byte may need escaping or open or close a quotation: the controls, and 0xC2, with
/// which «, » and the C1 controls start.
bool mayNeedEscaping(unsigned char byte) {
    return byte < 0x20 || byte == 0x7F || byte == 0xC2;
}

/// `text` for the terminal; `oneLine` escapes line feeds and tabs everywhere, else only inside
/// «…».
std::string escaped(std::string_view text, bool oneLine) {
    std::string out;
    out.reserve(text.size());
    int quoted = oneLine ? 1 : 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Runs of ordinary text, most of any message, go over whole.
        const std::size_t runStart = i;
        while (i < text.size() && !mayNeedEscaping(static_cast<unsigned char>(text[i])))
            ++i;
        out.append(text.substr(runStart, i - runStart));
        if (i == text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[i]);
        const auto next = i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) : 0;
        const std::string_view rest = text.substr(i);
        if (!oneLine && rest.starts_with(openQuote))
            ++quoted;
        else if (!oneLine && rest.starts_with(closeQuote) && quoted > 0)
            --quoted;
        if (byte == '\n' || byte == '\t') {
            if (quoted > 0)
                out += byte == '\n' ? "\\n" : "\\t";
            else
                out += static_cast<char>(byte);
        } else if (byte < 0x20 || byte == 0x7F) {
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

} // namespace

std::string shown(std::string_view text) {
    return escaped(text, false);
}

std::string name(std::string_view text) {
    return escaped(text, true);
}

} // namespace DoravIVA::TerminalText
