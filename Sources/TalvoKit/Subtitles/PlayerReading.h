#pragma once

#include "TalvoKit/Media/CueTime.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <vector>

/// What a player reads of a subtitle file: its cues as the demuxer of libavformat for its format
/// reads them (`SubtitlePackets`), a run of whole cues at a time (`CueRuns`), a few runs at once
/// on threads of their own. A demuxer holds several times the text it reads: a run at a time,
/// a file as long as a season costs a few megabytes to read, and its reading a fraction of the
/// time the whole would take.
namespace TalvoKit::PlayerReading {

/// The cues of the subtitle file at `path`, in `format`. None when the demuxer cannot read it: a
/// run it reads nothing of, or takes for another format, is one no player reads. A stop ends the
/// reading with `CancellationError`.
std::optional<std::vector<CueTime>> cuesOf(const std::filesystem::path& path, SubtitleFormat format,
                                           const std::stop_token& stop);

} // namespace TalvoKit::PlayerReading
