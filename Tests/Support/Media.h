#pragma once

#include "TalvoKit/Media/FFmpeg.h"

#include <string>
#include <vector>

/// The installed ffmpeg and the small texts the sample media are made of. Failures are
/// exceptions, so that GoogleTest, QtTest and the screenshot tool all report them.
namespace TalvoKit::Testing {

/// The installed ffmpeg; throws `std::runtime_error` when it is missing.
const FFmpeg& tools();

/// Runs ffmpeg with `arguments` (after "-y -v error"); throws `std::runtime_error` with
/// ffmpeg's message when it fails.
void makeWithFFmpeg(const std::vector<std::string>& arguments);

/// Arguments for a tiny black video input made by lavfi.
std::vector<std::string> tinyVideoInput(double seconds = 2, const std::string& size = "32x32");

inline const char* sampleSubRip = "1\n00:00:00,500 --> 00:00:01,000\nHello there.\n\n"
                                  "2\n00:00:01,200 --> 00:00:01,800\n[DOOR CLOSES]\nGood night.\n";

/// SubRip text of `lines` cues "Line 1." to "Line N.", one a second, half a second each.
std::string numberedSubRip(int lines);

inline const char* sampleASS =
    "[Script Info]\nScriptType: v4.00+\n\n[V4+ Styles]\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, "
    "BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, "
    "BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
    "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,"
    "0,0,1,2,0,2,10,10,10,1\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
    "Dialogue: 0,0:00:00.50,0:00:01.00,Default,,0,0,0,,{\\i1}Hello{\\i0} there.\n";

} // namespace TalvoKit::Testing
