#pragma once

#include "TalvoKit/Subtitles/DecodedText.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include <filesystem>
#include <functional>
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

/// The text of a subtitle file the user handed over. `encoding`, when given, is the user's
/// choice and is the only one tried. Otherwise a byte-order mark (UTF-8, UTF-16, UTF-32) decides;
/// then UTF-32 or UTF-16 without a mark, told by their zero bytes; then UTF-8, also when a few
/// stray bytes of another editor are in it (those are read as Windows-1252, with a warning naming
/// their lines); then the legacy encoding ICU's detector is sure enough of. Throws
/// `SubtitleError::unknownEncoding` naming the best guesses when it is not sure, or when the
/// chosen encoding is unknown or does not define some bytes; `SubtitleError::unreadable` for
/// bytes that are no text (NUL and other control bytes); `SubtitleError::empty` when nothing but
/// white space is left.
DecodedText decode(std::string bytes, const std::optional<std::string>& encoding = std::nullopt);

/// The text with its "\n" line endings written as `lineEnding`.
std::string withLineEnding(std::string text, std::string_view lineEnding);
/// The same, handed to `put` a run at a time.
void putWithLineEnding(std::string_view text, std::string_view lineEnding,
                       const std::function<void(std::string_view)>& put);

/// The format of a subtitle text by its content: ASS/SSA when the first line that is not blank
/// or a comment is a section header such as "[Script Info]", SubRip otherwise. Throws
/// `SubtitleError::wrongFormat` when that is not `declared` (the format the name promises or
/// the caller asked for), or for WebVTT, which looks like SubRip but is not.
SubtitleFormat formatOf(std::string_view text, std::optional<SubtitleFormat> declared);

/// Parses a text in the given format; failures are the format's `SubtitleError`.
std::unique_ptr<SubtitleDocument> parse(std::string_view text, SubtitleFormat format);

/// Hands `visit` the cues of a subtitle file in `format` (`SubtitleDocument::visitCues`),
/// exactly as parsing the whole file would give them, while reading it a run of whole cues at a
/// time (`CueRuns`): a file as long as a season is never whole in memory. The file is read as it
/// is, UTF-8 without decoding. Parse failures are the format's `SubtitleError`.
void visitCues(const std::filesystem::path& path, SubtitleFormat format,
               const SubtitleDocument::CueVisitor& visit);

/// Reads and parses a subtitle file. Codec "ass" or "ssa", or a file name ending in ".ass" or
/// ".ssa" (any case), selects ASS/SSA; everything else is read as SubRip. Parse failures are
/// the format's `SubtitleError`.
std::unique_ptr<SubtitleDocument> load(const std::filesystem::path& path, std::string_view codec);

/// Writes the text as UTF-8 without a byte-order mark, creating or replacing the file.
void write(std::string_view text, const std::filesystem::path& path);
/// Writes the document rendered with `lineEnding` the same way, a piece at a time, so that it
/// is never whole in memory; a link at the name is refused, not followed.
void write(const SubtitleDocument& document, std::string_view lineEnding, const std::filesystem::path& path);

/// Succeeds when `rebuilt` has exactly the timing signatures of `source` (the document as
/// loaded); otherwise throws `SubtitleError::timingChanged` naming the first difference.
void verifyTiming(const SubtitleDocument& source, const SubtitleDocument& rebuilt);

} // namespace TalvoKit::Subtitles
