#pragma once

#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

/// The file side of the subtitle layer: decoding files of undeclared encoding, choosing the
/// format, writing rendered documents and proving that a rebuilt document kept its timing.
namespace TalvoKit::Subtitles {

/// The file's text: strict UTF-8, else Windows-1252, else Latin-1 (which always succeeds), with
/// a leading byte-order mark removed. Read failures are `std::filesystem::filesystem_error`.
std::string readText(const std::filesystem::path& path);

/// Reads and parses a subtitle file. Codec "ass" or "ssa", or a file name ending in ".ass" or
/// ".ssa" (any case), selects ASS/SSA; everything else is read as SubRip. Parse failures are
/// the format's `SubtitleError`.
std::unique_ptr<SubtitleDocument> load(const std::filesystem::path& path, std::string_view codec);

/// Writes the text as UTF-8 without a byte-order mark, creating or replacing the file.
void write(std::string_view text, const std::filesystem::path& path);

/// Succeeds when `rebuilt` has exactly the timing signatures of `source` (the document as
/// loaded); otherwise throws `SubtitleError::timingChanged` naming the first difference.
void verifyTiming(const SubtitleDocument& source, const SubtitleDocument& rebuilt);

} // namespace TalvoKit::Subtitles
