#pragma once

#include "TalvoKit/Translate/SpanishVariant.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace TalvoKit {

/// The user's choices for one job.
struct JobOptions {
    /// Any form the language rules accept ("en", "eng", "English").
    std::string sourceLanguage = "eng";
    SpanishVariant variant = SpanishVariant::neutro;
    bool stripSDH = false;
    /// Passed to SDH stripping: also remove parenthesised remarks.
    bool stripParens = true;
    bool makeDefault = false;
    std::string trackTitle = "Español (traducido)";
    int batchSize = 40;
    int concurrency = 3;
    int contextLines = 4;
    bool useCache = true;
    /// Where to write; none means beside the source, as `TranslationJob::plannedOutputPath` says.
    std::optional<std::filesystem::path> outputPath;
    /// For a video: write the Spanish track as a subtitle file beside it instead of a copy of the
    /// video with the track added.
    bool sidecar = false;
    /// The stream index the user chose; none lets the job choose.
    std::optional<int64_t> forcedTrackIndex;
    /// Translate even when the file already has full Spanish subtitles.
    bool force = false;

    bool operator==(const JobOptions&) const = default;
};

} // namespace TalvoKit
