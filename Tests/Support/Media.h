#pragma once

#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Platform/Shell.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TalvoKit::Testing {

/// The installed ffmpeg; tests that need it fail loudly when it is missing.
inline const FFmpeg& tools() {
    static const auto found = FFmpeg::locate(std::nullopt);
    if (!found)
        throw std::runtime_error("ffmpeg and ffprobe must be installed for these tests");
    return *found;
}

/// Runs ffmpeg with `arguments` (after "-y -v error") and fails the test when it fails.
inline void makeWithFFmpeg(const std::vector<std::string>& arguments) {
    std::vector<std::string> all = {"-y", "-v", "error"};
    all.insert(all.end(), arguments.begin(), arguments.end());
    const auto result = Shell::run(tools().ffmpeg, all);
    ASSERT_TRUE(result.ok()) << result.stderrText;
}

/// Arguments for a tiny silent video input made by lavfi.
inline std::vector<std::string> tinyVideoInput(double seconds = 2) {
    return {"-f", "lavfi", "-i", "color=black:s=32x32:r=5:d=" + std::to_string(seconds)};
}

/// A tiny video at `output` whose one subtitle stream is `subtitle`, tagged English; `extra`
/// arguments (more metadata) come just before the output.
inline void makeVideoWithEnglishTrack(const std::filesystem::path& subtitle,
                                      const std::filesystem::path& output,
                                      const std::vector<std::string>& extra = {}) {
    auto arguments = tinyVideoInput();
    arguments.insert(arguments.end(), {"-i", subtitle.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4",
                                       "-c:s", "copy", "-metadata:s:s:0", "language=eng"});
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    arguments.push_back(output.string());
    makeWithFFmpeg(arguments);
}

inline const char* sampleSubRip = "1\n00:00:00,500 --> 00:00:01,000\nHello there.\n\n"
                                  "2\n00:00:01,200 --> 00:00:01,800\n[DOOR CLOSES]\nGood night.\n";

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
