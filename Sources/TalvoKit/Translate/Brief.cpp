#include "TalvoKit/Translate/Brief.h"

#include "TalvoKit/Platform/Text.h"

#include <set>

namespace TalvoKit {
namespace {

// What an answer may bring at most: a brief that rambles must not swell every request.
constexpr std::size_t maxCharacters = 30;
constexpr std::size_t maxTerms = 150;
constexpr std::size_t maxSynopsisCharacters = 600;

/// The two fields of "a | b", trimmed; none unless there are exactly two, neither empty, neither
/// holding a tab or another control character (the glossary file could not keep it), and the
/// first not starting like a comment of that file.
std::optional<std::pair<std::string, std::string>> twoFields(std::string_view rest) {
    const auto fields = Text::split(rest, '|');
    if (fields.size() != 2)
        return std::nullopt;
    std::string first = Text::trimmed(fields[0]);
    std::string second = Text::trimmed(fields[1]);
    const auto usable = [](const std::string& field) {
        return !field.empty() && Text::withoutControlCharacters(field) == field &&
               field.find('\t') == std::string::npos;
    };
    if (!usable(first) || !usable(second) || first.front() == '#')
        return std::nullopt;
    return std::pair{std::move(first), std::move(second)};
}

/// The text up to the end of its third sentence, and never longer than a short paragraph.
std::string firstSentences(std::string_view text) {
    int sentences = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const bool ends = (c == '.' || c == '!' || c == '?') && (i + 1 == text.size() || text[i + 1] == ' ');
        if (ends && ++sentences == 3) {
            text = text.substr(0, i + 1);
            break;
        }
    }
    return Text::graphemePrefix(text, maxSynopsisCharacters);
}

} // namespace

std::string_view Brief::rawValue(Gender gender) {
    switch (gender) {
    case Gender::mujer:
        return "mujer";
    case Gender::hombre:
        return "hombre";
    case Gender::otro:
        break;
    }
    return "otro";
}

std::optional<Brief::Gender> Brief::genderFromRaw(std::string_view raw) {
    for (const auto gender : {Gender::mujer, Gender::hombre, Gender::otro})
        if (Text::lowercased(raw) == rawValue(gender))
            return gender;
    return std::nullopt;
}

Brief Brief::parse(std::string_view answer) {
    Brief brief;
    std::set<std::string> names;
    Glossary terms;
    for (const auto& raw : Text::split(Text::unifiedLineEndings(answer), '\n')) {
        const std::string line = Text::trimmed(raw);
        if (const std::string_view tag = "PERSONAJE:"; Text::hasPrefix(line, tag)) {
            const auto fields = twoFields(std::string_view(line).substr(tag.size()));
            const auto gender = fields ? genderFromRaw(fields->second) : std::nullopt;
            if (gender && brief.characters.size() < maxCharacters &&
                names.insert(Text::lowercased(fields->first)).second)
                brief.characters.push_back({fields->first, *gender});
        } else if (const std::string_view tag = "TÉRMINO:"; Text::hasPrefix(line, tag)) {
            const auto fields = twoFields(std::string_view(line).substr(tag.size()));
            if (fields && terms.size() < maxTerms)
                terms.add({.original = fields->first, .translation = fields->second, .proposed = true});
        } else if (const std::string_view tag = "SINOPSIS:"; Text::hasPrefix(line, tag)) {
            if (brief.synopsis.empty())
                brief.synopsis = firstSentences(Text::trimmed(std::string_view(line).substr(tag.size())));
        }
    }
    brief.terms = terms.entries();
    return brief;
}

std::string Brief::systemSection() const {
    std::string section;
    if (!characters.empty()) {
        section += "\n\nPERSONAJES:";
        for (const auto& character : characters)
            section += "\n- " + character.name + ": " + std::string(rawValue(character.gender));
        section += "\nConcordá los adjetivos y participios con el género de quien habla y de a quién le "
                   "hablan.";
    }
    if (!synopsis.empty())
        section += "\n\nSINOPSIS:\n" + synopsis;
    return section;
}

} // namespace TalvoKit
