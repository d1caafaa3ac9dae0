#pragma once

#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include <cstddef>
#include <string>
#include <vector>

/// Takes out of translated cue texts the lines a player would not show with the rest. A model's
/// answer may hold them: a blank line ends a SubRip cue for readers that split cues at blank
/// lines (ffmpeg drops the line instead), and every line feed of an ASS text is written as "\N",
/// so a blank line there shows as an empty line; a SubRip timing line, with the counter line
/// before it, starts a cue of its own in every player.
namespace TalvoKit::CueTextHygiene {

/// The text ("\n" between its lines, or "\r\n") as a player shows it whole: without its blank
/// lines (empty, or only white space, a "\r" included) and, in SubRip, without any line that
/// `SrtTimingLine` reads as a timing line, together with the counter line
/// (`SrtDocument::isCounterLine`) before it, blank lines between them not counted. Every other
/// line is kept byte for byte. The text comes back as it was, not copied when moved in, when it
/// holds no such line (most texts), and when nothing else would be left: an empty cue is one
/// ffmpeg drops.
std::string cleaned(std::string text, SubtitleFormat format);

/// Cleans every text as `cleaned` does; the 0-based positions of those that changed, in order.
std::vector<std::size_t> clean(std::vector<std::string>& texts, SubtitleFormat format);

} // namespace TalvoKit::CueTextHygiene
