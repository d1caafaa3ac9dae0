#pragma once

#include <optional>
#include <string_view>

/// Reading the times of cues as both formats write them.
namespace TalvoKit::CueTime {

/// The seconds of a time written "H:MM:SS,mmm" (SubRip) or "H:MM:SS.cc" (ASS), any number of
/// hour digits, blanks around it allowed; none for anything else.
std::optional<double> seconds(std::string_view time);

/// From `start` to `end` in seconds, 0 when either cannot be read or the end comes first.
double duration(std::string_view start, std::string_view end);

} // namespace TalvoKit::CueTime
