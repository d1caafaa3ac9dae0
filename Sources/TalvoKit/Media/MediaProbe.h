#pragma once

#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Media/MediaStream.h"

#include <string>
#include <vector>

namespace TalvoKit {

/// What one reading of a file's header tells: its subtitle tracks and duration, every stream of
/// any kind, and the demuxer that read it.
struct MediaProbe {
    MediaInfo info;
    /// Every stream, of any kind, in stream order.
    std::vector<MediaStream> streams;
    /// ffprobe's names for the demuxer, comma-separated ("matroska,webm"); empty when not given.
    std::string formatName;

    bool operator==(const MediaProbe&) const = default;
};

} // namespace TalvoKit
