/*
 * Maps subtitle formats to their names and suffixes, and finds a format from a raw value or file
 * name.
 */
#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include "TalvoKit/Platform/Text.h"

namespace TalvoKit {

std::string_view rawValue(SubtitleFormat format) {
    // Whatever is not `ass` counts as SubRip, so a third format would need its own case here.
    return format == SubtitleFormat::ass ? "ass" : "srt";
}

std::string_view label(SubtitleFormat format) {
    return format == SubtitleFormat::ass ? "ASS/SSA" : "SubRip";
}

std::string_view fileExtension(SubtitleFormat format) {
    return format == SubtitleFormat::ass ? ".ass" : ".srt";
}

std::optional<SubtitleFormat> subtitleFormatFromRaw(std::string_view raw) {
    // Comparing with `rawValue` keeps both directions in step; case matters, so "ASS" gives none.
    for (const SubtitleFormat format : allSubtitleFormats)
        if (rawValue(format) == raw)
            return format;
    return std::nullopt;
}

std::optional<SubtitleFormat> subtitleFormatOfName(const std::filesystem::path& path) {
    // Only the last suffix counts: "film.es.SRT" gives ".srt", a file named just ".srt" gives
    // none.
    const std::string extension = Text::lowercased(path.extension().string());
    if (extension == ".srt")
        return SubtitleFormat::srt;
    if (extension == ".ass" || extension == ".ssa")
        return SubtitleFormat::ass;
    return std::nullopt;
}

} // namespace TalvoKit
