#include "TalvoKit/Translate/BlockText.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <cstdint>
#include <vector>

namespace TalvoKit::BlockText {
namespace {

const Regex& entityPattern() {
    static const Regex pattern("&(?:#[0-9]{1,7}|#[xX][0-9a-fA-F]{1,6}|[a-zA-Z]{2,8});");
    return pattern;
}

std::vector<std::string_view> linesOf(std::string_view text) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = text.find('\n', start);
        lines.push_back(
            text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos)
            return lines;
        start = end + 1;
    }
}

bool isFence(std::string_view line) {
    return Text::trimmed(line).starts_with("```");
}

/// Paragraphs are runs of lines apart from blank lines.
std::size_t paragraphCount(std::string_view text) {
    std::size_t count = 0;
    bool inParagraph = false;
    for (const auto line : linesOf(text)) {
        const bool blank = Text::isBlank(line);
        if (!blank && !inParagraph)
            ++count;
        inParagraph = !blank;
    }
    return count;
}

/// The lines of `block` without fences, cut after its `keep`-th paragraph.
std::string keptLines(std::string_view block, std::size_t keep) {
    std::string kept;
    std::size_t paragraphs = 0;
    bool inParagraph = false;
    for (const auto line : linesOf(block)) {
        if (isFence(line))
            continue;
        const bool blank = Text::isBlank(line);
        if (!blank && !inParagraph && ++paragraphs > keep)
            break;
        inParagraph = !blank;
        kept.append(line).push_back('\n');
    }
    return kept;
}

void appendUTF8(std::string& out, std::uint32_t code) {
    if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        code = 0xFFFD;
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (code >> 6)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (code >> 12)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (code >> 18)));
        out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

/// The character an entity stands for; the entity itself when it names none we know.
std::string decodedEntity(std::string_view entity) {
    const std::string_view name = entity.substr(1, entity.size() - 2);
    std::string out;
    if (name.starts_with("#x") || name.starts_with("#X")) {
        appendUTF8(out, static_cast<std::uint32_t>(std::stoul(std::string(name.substr(2)), nullptr, 16)));
        return out;
    }
    if (name.starts_with('#')) {
        appendUTF8(out, static_cast<std::uint32_t>(std::stoul(std::string(name.substr(1)))));
        return out;
    }
    static const std::vector<std::pair<std::string_view, std::string_view>> named = {
        {"lt", "<"},        {"gt", ">"},     {"amp", "&"},    {"quot", "\""},  {"apos", "'"},
        {"nbsp", "\u00A0"}, {"iexcl", "¡"},  {"iquest", "¿"}, {"hellip", "…"}, {"laquo", "«"},
        {"raquo", "»"},     {"ntilde", "ñ"}, {"Ntilde", "Ñ"}, {"aacute", "á"}, {"eacute", "é"},
        {"iacute", "í"},    {"oacute", "ó"}, {"uacute", "ú"}, {"uuml", "ü"},   {"mdash", "—"},
    };
    for (const auto& [entityName, text] : named)
        if (entityName == name)
            return std::string(text);
    return std::string(entity);
}

} // namespace

std::string cleaned(std::string_view source, std::string_view block) {
    std::string text = keptLines(block, std::max<std::size_t>(paragraphCount(source), 1));
    // Most blocks hold no "&" at all, and have nothing to decode.
    if (text.find('&') != std::string::npos && !entityPattern().search(source))
        text = entityPattern().replaceAll(
            text, [](const Regex::Match& match) { return decodedEntity(match.text()); });
    return Text::trimmedTrailingWhitespace(text);
}

} // namespace TalvoKit::BlockText
