#include "TalvoKit/Translate/GlossaryFile.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/GlossaryError.h"

#include <map>
#include <set>
#include <system_error>

namespace TalvoKit::GlossaryFile {
namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

std::string lineOf(std::size_t number, std::string_view name) {
    return "La línea " + std::to_string(number) + " del glosario «" + std::string(name) + "» ";
}

/// One entry line, or none for a comment or a blank line.
std::optional<Glossary::Entry> parseLine(std::string_view line, std::size_t number, std::string_view name) {
    const std::string trimmed = Text::trimmed(line);
    if (trimmed.empty() || trimmed.front() == '#')
        return std::nullopt;
    auto columns = Text::split(line, '\t');
    for (auto& column : columns)
        column = Text::trimmed(column);
    Glossary::Entry entry;
    // The mark given twice is still the mark, never a note that reads as one.
    while (columns.size() > 2 && columns.back() == proposedMark) {
        entry.proposed = true;
        columns.pop_back();
    }
    if (columns.size() < 2)
        throw GlossaryError(lineOf(number, name) +
                            "no tiene traducción: separá el original y la traducción con un tabulador.");
    if (columns.size() > 3)
        throw GlossaryError(lineOf(number, name) + "tiene " + std::to_string(columns.size()) +
                            " columnas; van el original, la traducción y, si querés, una nota, "
                            "separados por tabuladores.");
    if (columns[0].empty())
        throw GlossaryError(lineOf(number, name) + "no tiene el original antes del tabulador.");
    if (columns[1].empty())
        throw GlossaryError(lineOf(number, name) + "no tiene la traducción de «" + columns[0] + "».");
    entry.original = std::move(columns[0]);
    entry.translation = std::move(columns[1]);
    if (columns.size() == 3)
        entry.note = std::move(columns[2]);
    return entry;
}

/// The lines of `entries`, one per entry, each ending with a line feed.
/// A field as one column can hold it: tabs and line breaks, which would make other columns or
/// lines of it, become spaces.
std::string column(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string lines(const std::vector<Glossary::Entry>& entries) {
    std::string text;
    for (const auto& entry : entries) {
        text += column(entry.original) + "\t" + column(entry.translation);
        if (!entry.note.empty())
            text += "\t" + column(entry.note);
        if (entry.proposed)
            text += std::string("\t") + proposedMark;
        text += '\n';
    }
    return text;
}

} // namespace

Glossary parse(std::string_view bytes, std::string_view name) {
    if (Text::hasPrefix(bytes, byteOrderMark))
        bytes.remove_prefix(byteOrderMark.size());
    if (!Text::isUTF8(bytes))
        throw GlossaryError("El glosario «" + std::string(name) +
                            "» no es texto UTF-8: guardalo con la codificación UTF-8.");
    Glossary glossary;
    std::map<std::string, std::size_t> firstLine; // folded original → its line
    const auto lines = Text::split(Text::unifiedLineEndings(bytes), '\n');
    for (std::size_t i = 0; i < lines.size(); ++i) {
        auto entry = parseLine(lines[i], i + 1, name);
        if (!entry)
            continue;
        const auto [earlier, fresh] = firstLine.emplace(Text::lowercased(entry->original), i + 1);
        if (!fresh)
            throw GlossaryError(lineOf(i + 1, name) + "repite «" + entry->original +
                                "», que ya está en la línea " + std::to_string(earlier->second) + ".");
        glossary.add(std::move(*entry));
    }
    return glossary;
}

std::string render(const Glossary& glossary) {
    return "# Nombres y términos de DoravIVA: original, tabulador, traducción y, si querés, tabulador y "
           "una nota.\n"
           "# Un nombre que no se traduce lleva el mismo texto dos veces. Las entradas que terminan en «" +
           std::string(proposedMark) + "» las propuso el resumen; borrá esa marca para hacerlas tuyas.\n" +
           lines(glossary.entries());
}

Glossary read(const std::filesystem::path& path) {
    std::string bytes;
    try {
        bytes = Files::readAll(path);
    } catch (const std::exception& error) {
        throw GlossaryError("No pude leer el glosario «" + path.string() + "»: " + error.what());
    }
    return parse(bytes, path.filename().string());
}

std::optional<Glossary> readIfPresent(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return std::nullopt;
    return read(path);
}

void write(const std::filesystem::path& path, const Glossary& glossary) {
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        Files::writeAtomically(path, render(glossary));
        return;
    }
    read(path); // a file that cannot be read is not rewritten over
    std::set<const Glossary::Entry*> written;
    std::string text;
    auto existing = Text::split(Text::unifiedLineEndings(Files::readAll(path)), '\n');
    if (!existing.empty() && existing.back().empty())
        existing.pop_back(); // what follows the last line feed is no line
    for (const auto& line : existing) {
        const std::string trimmed = Text::trimmed(line);
        if (trimmed.empty() || trimmed.front() == '#') {
            text += line + "\n";
            continue;
        }
        const auto* entry = glossary.find(Text::split(line, '\t').front());
        if (entry != nullptr && written.insert(entry).second)
            text += lines({*entry});
    }
    std::vector<Glossary::Entry> added;
    for (const auto& entry : glossary.entries())
        if (!written.contains(&entry))
            added.push_back(entry);
    Files::writeAtomically(path, text + lines(added));
}

void append(const std::filesystem::path& path, const std::vector<Glossary::Entry>& entries) {
    std::error_code error;
    std::string text = std::filesystem::exists(path, error) ? Files::readAll(path) : render(Glossary());
    if (!text.empty() && text.back() != '\n')
        text += '\n';
    Files::writeAtomically(path, text + lines(entries));
}

} // namespace TalvoKit::GlossaryFile
