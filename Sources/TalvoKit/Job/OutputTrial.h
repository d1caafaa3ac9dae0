#pragma once

#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Media/CueTime.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string_view>
#include <vector>

/// The trial every road makes before the first request: the untranslated document goes through
/// the very write and proof the translation will, so that a source whose shape cannot pass is
/// refused before anything is paid for (`JobError::unplayableSource`, naming the cause). A
/// video's new track is tried as the file it is muxed from, against what a player reads of the
/// track it comes from; the copy's mux takes every cue a player reads from that file.
namespace TalvoKit::OutputTrial {

/// For a subtitle file written on its own (a subtitle source, a sidecar, standard output) or
/// muxed into a copy: `untranslated`, written with `lineEnding` into `folder`, must reread as it
/// is and show a
/// player the cues `source` shows. A source no player reads at all (none) stands for the cues we
/// read from it: then what is written is what every player will read. The proof remembers what
/// the trial showed. An ASS script that ffmpeg reads only unindented is unindented in place and
/// tried again, and so goes on to be translated and written.
void ofFile(SubtitleDocument& untranslated, std::string_view lineEnding,
            std::optional<std::vector<CueTime>> source, WrittenTrackProof& proof,
            const std::filesystem::path& folder, const std::stop_token& stop);

/// Writes every line of an ASS script but its events without indentation, as ffmpeg needs to
/// read the script at all; whether any line changed. Any other document is left as it is.
bool unindentScript(SubtitleDocument& document);

} // namespace TalvoKit::OutputTrial
