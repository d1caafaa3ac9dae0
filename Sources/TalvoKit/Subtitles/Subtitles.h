#pragma once

#include "TalvoKit/Subtitles/SubtitleDocument.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

/// The file side of the subtitle layer: decoding files of undeclared encoding, choosing the
/// format, writing rendered documents and proving that a rebuilt document kept its timing.
namespace TalvoKit::Subtitles {

/// The file's text: UTF-16 with its byte-order mark, else strict UTF-8, else Windows-1252, else
/// Latin-1 (which always succeeds), with a leading byte-order mark removed. Read failures are
/// `std::filesystem::filesystem_error`.
std::string readText(const std::filesystem::path& path);

/// The text of a subtitle file the user handed over, decoded as `readText` does but without the
/// Latin-1 fallback, which would turn any binary file into text. Throws `SubtitleError::empty`
/// when nothing but white space is left and `SubtitleError::unreadable` for bytes that are no
/// text (NUL bytes; codes that none of the encodings assigns).
std::string decodeStrictly(std::string bytes);

/// The format of a subtitle text by its content: ASS/SSA when the first line that is not blank
/// or a comment is a section header such as "[Script Info]", SubRip otherwise. Throws
/// `SubtitleError::wrongFormat` when that is not `declared` (the format the name promises or
/// the caller asked for), or for WebVTT, which looks like SubRip but is not.
SubtitleFormat formatOf(std::string_view text, std::optional<SubtitleFormat> declared);

/// Parses a text in the given format; failures are the format's `SubtitleError`.
std::unique_ptr<SubtitleDocument> parse(std::string_view text, SubtitleFormat format);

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
