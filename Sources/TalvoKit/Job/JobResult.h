#pragma once

#include "TalvoKit/Media/SubtitleTrack.h"

#include <filesystem>
#include <string>
#include <vector>

namespace TalvoKit {

/// What a successful job produced.
struct JobResult {
    std::filesystem::path outputPath;
    /// Subtitle texts in the rebuilt document.
    int translatedCount = 0;
    /// Subtitles dropped by SDH stripping; 0 when it was off.
    int removedDescriptions = 0;
    /// Texts left in the source language: given up on, or given back untranslated.
    int failedLines = 0;
    /// Of `failedLines`, those the engine gave back untranslated again and again.
    int echoedLines = 0;
    std::vector<std::string> warnings;
    /// Wall time of the run in seconds.
    double elapsed = 0;
    /// The subtitle tracks of the written video, as probed after muxing.
    std::vector<SubtitleTrack> finalTracks;

    bool operator==(const JobResult&) const = default;
};

} // namespace TalvoKit
