#pragma once

#include <string>

namespace TalvoKit {

/// One SubRip cue, with its times kept exactly as written.
struct SrtCue {
    /// The counter line as written (trimmed), or a generated number when the cue had none.
    std::string number;
    /// The start time as written, for example "00:01:02,500".
    std::string start;
    /// The end time as written.
    std::string end;
    /// Whatever followed the end time on the timing line (position coordinates, say), leading
    /// white space kept, trailing white space removed; often empty.
    std::string extra;
    /// The text lines joined with "\n", each exactly as written.
    std::string text;

    bool operator==(const SrtCue&) const = default;
};

} // namespace TalvoKit
