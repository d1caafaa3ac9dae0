#pragma once

#include "TalvoKit/Media/SubtitleTrack.h"

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// What a probe found in one file.
struct MediaInfo {
    enum class SpanishStatus {
        none,       ///< no Spanish track
        forcedOnly, ///< Spanish tracks exist, all of them forced
        full,       ///< at least one Spanish track that is not forced
    };

    std::filesystem::path path;
    /// The subtitle streams in stream order.
    std::vector<SubtitleTrack> tracks;
    /// The container's duration in seconds, when stated and readable.
    std::optional<double> duration;
    /// The file's size; 0 when the file system does not tell.
    int64_t sizeBytes = 0;

    SpanishStatus spanishStatus() const;
    /// The best text track in `language` to translate from: not forced before forced, not SDH
    /// before SDH, more events before fewer, earlier before later. Without such a track, the one
    /// text track of unknown language, if it is the only one.
    std::optional<SubtitleTrack> pickSource(std::string_view language) const;

    bool operator==(const MediaInfo&) const = default;
};

/// "none", "forcedOnly" or "full".
std::string_view rawValue(MediaInfo::SpanishStatus status);

} // namespace TalvoKit
