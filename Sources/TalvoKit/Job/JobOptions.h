#pragma once

#include "TalvoKit/Subtitles/LineBreaker.h"
#include "TalvoKit/Subtitles/ReadingSpeed.h"
#include "TalvoKit/Translate/SpanishVariant.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace TalvoKit {

/// The user's choices for one job.
// The fields stay in the order a reader looks for them, which designated initializers follow;
// a job holds one, so its padding costs nothing.
// NOLINTNEXTLINE(clang-analyzer-optin.performance.Padding)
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
    /// Break translated lines again to fit `lineLimits`; false keeps the engine's breaks.
    bool rebreakLines = true;
    LineLimits lineLimits;
    /// Characters per second above which a cue is told too fast to read.
    double maxReadingSpeed = ReadingSpeed::defaultLimit;
    /// Ask the engine again to shorten the cues above `maxReadingSpeed`.
    bool condense = false;
    /// Where to write; none means beside the source, as `TranslationJob::plannedOutputPath` says.
    std::optional<std::filesystem::path> outputPath;
    /// For a video: write the Spanish track as a subtitle file beside it instead of a copy of the
    /// video with the track added.
    bool sidecar = false;
    /// The stream index the user chose; none lets the job choose.
    std::optional<int64_t> forcedTrackIndex;
    /// Translate even when the file already has full Spanish subtitles, or a Spanish subtitle
    /// file lies beside it.
    bool force = false;
    /// The text encoding of a subtitle file, as the user chose it; none lets the file tell.
    std::optional<std::string> encoding;
    /// Replace a file that already exists at the output's name; without it the job refuses.
    bool overwrite = false;

    /// The most requests one job sends at once: more only floods a service with retries and
    /// costs a thread each.
    static constexpr int maxConcurrency = 8;
    /// A glossary file named for this run; its entries come before those the source's folder
    /// keeps.
    std::optional<std::filesystem::path> glossaryFile;
    /// Before the first batch, ask the engine once for the film's characters, terms and synopsis.
    bool brief = false;
    /// The user's own lines for the system text; none takes those the source's folder keeps.
    std::optional<std::string> instructions;
    /// Where the application keeps the glossaries and instructions of folders it cannot write;
    /// empty for nowhere but the folders themselves.
    std::filesystem::path guideDirectory;

    bool operator==(const JobOptions&) const = default;
};

} // namespace TalvoKit
