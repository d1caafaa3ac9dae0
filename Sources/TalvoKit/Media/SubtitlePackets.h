#pragma once

#include "TalvoKit/Media/CueTime.h"

#include <cstddef>
#include <filesystem>
#include <stop_token>
#include <string_view>
#include <vector>

/// What a player reads of subtitle streams: the cues their packets carry, read in-process by
/// libavformat, the demuxers players use, in one pass over the file. Times are on the file's own
/// timeline, start offsets and edit lists included, in microseconds. Packets that carry no cue
/// are left out: mov_text's empty samples between cues and any packet without text. A packet
/// without a duration (a zero-length cue) ends where it starts.
namespace TalvoKit::SubtitlePackets {

/// The cues of each subtitle stream of `file` that `streams` names (counted among the subtitle
/// streams: 0 is the first), in the order the file stores them; one list a stream, in the order
/// of `streams`. A file that cannot be read throws `Error` saying so in Spanish; a stop ends the
/// reading with `CancellationError`.
std::vector<std::vector<CueTime>> read(const std::filesystem::path& file,
                                       const std::vector<std::size_t>& streams, const std::stop_token& stop);

/// The cues of the one subtitle stream of a subtitle file.
std::vector<CueTime> readFile(const std::filesystem::path& file, const std::stop_token& stop);

/// The cues of a subtitle text held in memory, as `readFile` reads a file of it, when its content
/// makes it the format `format` names ("srt", "ass"). Throws `Error` when it does not, or when
/// the demuxer cannot read it.
std::vector<CueTime> readText(std::string_view text, const char* format, const std::stop_token& stop);

} // namespace TalvoKit::SubtitlePackets
