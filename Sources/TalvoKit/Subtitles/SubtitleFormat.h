#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string_view>

namespace TalvoKit {

/// The subtitle file formats the product reads and writes: SubRip, and ASS with its older
/// sibling SSA (one parser and one writer serve both).
enum class SubtitleFormat { srt, ass };

inline constexpr std::array<SubtitleFormat, 2> allSubtitleFormats = {SubtitleFormat::srt,
                                                                     SubtitleFormat::ass};

/// "srt" or "ass", as the command line takes it.
std::string_view rawValue(SubtitleFormat format);
/// "SubRip" or "ASS/SSA".
std::string_view label(SubtitleFormat format);
/// The file-name suffix written, dot included: ".srt" or ".ass".
std::string_view fileExtension(SubtitleFormat format);
/// The format whose raw value is exactly `raw`, or none.
std::optional<SubtitleFormat> subtitleFormatFromRaw(std::string_view raw);
/// The format a file name promises by its extension (".srt"; ".ass" or ".ssa"; any case), or
/// none for every other name.
std::optional<SubtitleFormat> subtitleFormatOfName(const std::filesystem::path& path);

} // namespace TalvoKit
