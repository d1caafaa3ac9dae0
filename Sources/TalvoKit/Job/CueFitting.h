#pragma once

#include "TalvoKit/Subtitles/CueLayout.h"
#include "TalvoKit/Subtitles/LineBreaker.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace TalvoKit {

/// What makes a translated film readable once its words are in: cues broken again into lines
/// that fit, where the source's own breaks fitted and the layout leaves them free, and the cues
/// too fast to read found. It never changes a word: only line breaks move.
class CueFitting {
public:
    struct FastCue {
        /// The cue's place among the document's texts, from 0.
        std::size_t position;
        double speed;
        /// The characters it may hold at the limit.
        std::size_t budget;
    };

    /// `rebreak` false keeps every line break as the engine wrote it. `protectedPhrases` are
    /// never split over two lines.
    CueFitting(LineLimits limits, bool rebreak, double speedLimit,
               std::vector<std::string> protectedPhrases = {});

    /// Takes note of the layout of each text (one per text, as `SubtitleDocument::layouts`
    /// gives them).
    void noteLayouts(std::vector<CueLayout> layouts);

    /// Breaks each translation again that does not fit, unless its source (the text at the
    /// same place of `sources`) did not fit either or its layout keeps its breaks.
    void rebreak(std::vector<std::string>& translations, const std::vector<std::string>& sources) const;

    /// The cues whose reading speed is above the limit, in document order.
    std::vector<FastCue> tooFast(const std::vector<std::string>& translations) const;

    /// The warning that names a fast cue, numbered from 1 like the translator's, above
    /// `speedLimit`.
    static std::string warning(const FastCue& cue, double speedLimit);

    double speedLimit() const { return speedLimit_; }

private:
    /// A long document's cues are shared out among a few threads, each a run of neighbours:
    /// fewer cues than this a thread does not pay for.
    static constexpr std::size_t cuesPerThread = 4096;
    static constexpr std::size_t maxThreads = 8;

    /// What one run of neighbouring cues does: its number, from 0, and its cues [from, to).
    using RunWork = std::function<void(std::size_t run, std::size_t from, std::size_t to)>;
    /// How many runs `inRuns` shares `count` cues out in.
    static std::size_t runsOf(std::size_t count);
    /// Does `work` for every run of `count` cues, each run but the first on a thread of its own,
    /// and returns, or throws a run's failure, once all have ended.
    static void inRuns(std::size_t count, const RunWork& work);
    /// `rebreak` of the one translation at `position`.
    void rebreakCue(std::string& translation, const std::string& source, std::size_t position) const;

    LineBreaker breaker_;
    bool rebreak_;
    double speedLimit_;
    std::vector<CueLayout> layouts_;
};

} // namespace TalvoKit
