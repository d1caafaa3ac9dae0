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
    /// Where the file's timeline starts, in microseconds, as ffprobe reports it: ffmpeg moves
    /// what it copies out of the file by as much, so that its copy starts at zero.
    int64_t startTime = 0;

    bool operator==(const MediaProbe&) const = default;
};

} // namespace TalvoKit
