#include "TalvoKit/Translate/BlockText.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <array>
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

/// The words a label is made of, in lower case: a model that names what follows.
constexpr std::array<std::string_view, 16> labelWords = {
    "traducción", "traduccion", "translation", "español", "espanol", "spanish", "respuesta", "answer",
    "subtítulo",  "subtitulo",  "subtitle",    "bloque",  "block",   "texto",   "versión",   "version",
};

/// The length of the label ("Traducción:", "**Bloque 3:**") that opens `line`; 0 when none does.
std::size_t labelLength(std::string_view line) {
    if (line.find(':') == std::string_view::npos)
        return 0; // most lines, which need no pattern run over them
    static const Regex label(R"(^[ \t]*[*_]{0,2}([\p{L}]+)(?:[ \t]+[0-9]+)?[ \t]*:[*_]{0,2}[ \t]*)");
    const auto match = label.firstMatch(line);
    if (!match)
        return 0;
    const std::string word = Text::lowercased(match->text(1));
    return std::find(labelWords.begin(), labelWords.end(), word) != labelWords.end() ? match->end() : 0;
}

bool holdsALabel(std::string_view text) {
    const auto lines = linesOf(text);
    return std::any_of(lines.begin(), lines.end(),
                       [](std::string_view line) { return labelLength(line) > 0; });
}

/// Openings of a word to the user rather than a line of the translation, in lower case.
constexpr std::array<std::string_view, 20> wordsToTheUser = {
    "espero que",   "¡espero que", "avisame",        "avísame",     "si necesitás",
    "si necesitas", "¿necesitás",  "¿necesitas",     "¿querés que", "¿quieres que",
    "¿algo más",    "no dudes",    "cualquier otra", "hope this",   "let me know",
    "here is",      "here are",    "aquí tenés",     "aquí tienes", "acá tenés",
};

bool isAWordToTheUser(std::string_view line) {
    const std::string lower = Text::lowercased(Text::trimmed(line));
    return std::any_of(wordsToTheUser.begin(), wordsToTheUser.end(),
                       [&](std::string_view opening) { return lower.starts_with(opening); });
}

/// `text` without its label lines and the label that opens it, those taken out added to
/// `dropped`.
std::string withoutLabels(std::string_view text, std::vector<std::string>* dropped) {
    std::string kept;
    bool first = true;
    for (const auto line : linesOf(text)) {
        const std::size_t label = labelLength(line);
        if (label > 0 && label == line.size()) {
            if (dropped)
                dropped->push_back(Text::trimmed(line));
            continue;
        }
        if (first && label > 0 && !Text::isBlank(line)) {
            if (dropped)
                dropped->push_back(Text::trimmed(line.substr(0, label)));
            kept.append(line.substr(label)).push_back('\n');
        } else {
            kept.append(line).push_back('\n');
        }
        first = first && Text::isBlank(line);
    }
    return kept;
}

/// `text` without its lines beyond the source's `lines` from the first that opens a word to the
/// user on, those taken out added to `dropped`.
std::string withoutWordsToTheUser(std::string_view text, std::size_t lines,
                                  std::vector<std::string>* dropped) {
    std::string kept;
    std::size_t seen = 0;
    for (const auto line : linesOf(text)) {
        if (!Text::isBlank(line) && ++seen > lines && isAWordToTheUser(line)) {
            if (dropped)
                dropped->push_back(Text::trimmed(line));
            break;
        }
        kept.append(line).push_back('\n');
    }
    return kept;
}

std::size_t textLines(std::string_view text) {
    const auto all = linesOf(text);
    return static_cast<std::size_t>(
        std::count_if(all.begin(), all.end(), [](std::string_view line) { return !Text::isBlank(line); }));
}

} // namespace

std::string cleaned(std::string_view source, std::string_view block, bool last,
                    std::vector<std::string>* dropped) {
    std::string text = keptLines(block, std::max<std::size_t>(paragraphCount(source), 1));
    if (!holdsALabel(source))
        text = withoutLabels(text, dropped);
    if (last)
        text = withoutWordsToTheUser(text, textLines(source), dropped);
    // Most blocks hold no "&" at all, and have nothing to decode.
    if (text.find('&') != std::string::npos && !entityPattern().search(source))
        text = entityPattern().replaceAll(
            text, [](const Regex::Match& match) { return decodedEntity(match.text()); });
    return Text::trimmedTrailingWhitespace(text);
}

} // namespace TalvoKit::BlockText
