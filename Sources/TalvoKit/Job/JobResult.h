#pragma once

#include "TalvoKit/Media/SubtitleTrack.h"
#include "TalvoKit/Translate/Engines/TokenUsage.h"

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
    /// The texts of `failedLines` and of `echoedLines`, by their numbers from 1 in the document's
    /// list of texts, as the warnings name them; ascending.
    std::vector<int> failedLineNumbers;
    std::vector<int> echoedLineNumbers;
    /// Cues still above the reading-speed limit, each named in `warnings` with its speed.
    int fastCues = 0;
    std::vector<std::string> warnings;
    /// What the engine's service said the translation cost; all 0 for engines that do not say.
    TokenUsage tokens;
    /// Wall time of the run in seconds.
    double elapsed = 0;
    /// The subtitle tracks of the written video, as probed after muxing.
    std::vector<SubtitleTrack> finalTracks;

    bool operator==(const JobResult&) const = default;
};

} // namespace TalvoKit
