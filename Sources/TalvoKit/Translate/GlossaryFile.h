#pragma once

#include "TalvoKit/Translate/Glossary.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// The glossary as a file the user owns: UTF-8 text, one entry a line, the original, a tab, the
/// translation and, after another tab, an optional note. Lines that start with "#" are comments
/// and blank lines are skipped. An entry the brief proposed ends with one more column, exactly
/// "# propuesto"; removing it makes the entry the user's own.
namespace TalvoKit::GlossaryFile {

/// The name of a folder's own glossary, shared by every video in it.
inline constexpr const char* folderFileName = "doraviva-glosario.tsv";
/// The column that marks an entry as proposed.
inline constexpr const char* proposedMark = "# propuesto";

/// The entries of a file's bytes. `name` is what the messages call the file. Fails with
/// `GlossaryError` naming the first bad line: one without a tab, an empty original or
/// translation, too many columns, or an original already given on an earlier line.
Glossary parse(std::string_view bytes, std::string_view name);
/// The file's text for `glossary`: a comment saying how it is written, then one line per entry.
std::string render(const Glossary& glossary);

/// The glossary of a file that must exist; one that is missing or cannot be read fails with
/// `GlossaryError` too.
Glossary read(const std::filesystem::path& path);
/// The glossary of a file that may be missing: none then.
std::optional<Glossary> readIfPresent(const std::filesystem::path& path);
/// Makes the file hold exactly `glossary`, atomically: its comments and blank lines stay where
/// they are, an entry still there keeps its line (with the new text when it changed), an entry
/// gone loses its line, and new entries go at the end. A missing file is written afresh, with
/// the comment of `render`. Fails with `GlossaryError` when the file as it is now cannot be
/// read (it is then left as it is), or with the file system's error.
void write(const std::filesystem::path& path, const Glossary& glossary);
/// Adds `entries` at the end of the file (created when missing) and leaves every line already
/// in it as it was. Fails with the file system's error.
void append(const std::filesystem::path& path, const std::vector<Glossary::Entry>& entries);

} // namespace TalvoKit::GlossaryFile
