#pragma once

#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Media/CueTime.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/MuxPlan.h"
#include "TalvoKit/Media/SubtitleTrack.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

/// The trial every road makes before the first request: the untranslated document goes through
/// the very write, mux and proof the translation will, so that a source whose shape cannot pass
/// is refused before anything is paid for (`JobError::unplayableSource`, naming the cause).
namespace TalvoKit::OutputTrial {

/// For a subtitle file written on its own (a subtitle source, a sidecar, standard output):
/// `untranslated`, written with `lineEnding` into `folder`, must reread as it is and show a
/// player the cues `source` shows. A source no player reads at all (none) stands for the cues we
/// read from it: then what is written is what every player will read. The proof remembers what
/// the trial showed. An ASS script that ffmpeg reads only unindented is unindented in place and
/// tried again, and so goes on to be translated and written.
void ofFile(SubtitleDocument& untranslated, std::string_view lineEnding,
            std::optional<std::vector<CueTime>> source, WrittenTrackProof& proof,
            const std::filesystem::path& folder, const std::stop_token& stop);

/// The copy a video's road writes: `track` of `video` is translated into a new track, muxed by
/// `plan` into `output`, whose name gives the container.
struct Copy {
    const FFmpeg& ffmpeg;
    const std::filesystem::path& video;
    const SubtitleTrack& track;
    const MuxPlan& plan;
    const std::filesystem::path& output;
};
/// For a copy: `untranslated`, written into `folder`, must reread as it is, and muxed beside the
/// track it came from, show a player the cues that track shows; unindented as `ofFile` says.
void ofCopy(const Copy& copy, SubtitleDocument& untranslated, WrittenTrackProof& proof,
            const std::filesystem::path& folder, const std::stop_token& stop);

/// Writes every line of an ASS script but its events without indentation, as ffmpeg needs to
/// read the script at all; whether any line changed. Any other document is left as it is.
bool unindentScript(SubtitleDocument& document);

} // namespace TalvoKit::OutputTrial
