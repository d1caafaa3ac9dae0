#pragma once

#include "TalvoKit/Subtitles/CueLayout.h"
#include "TalvoKit/Subtitles/LineBreaker.h"

#include <cstddef>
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

    /// The warning that names a fast cue, numbered from 1 like the translator's.
    std::string warning(const FastCue& cue) const;

    double speedLimit() const { return speedLimit_; }

private:
    LineBreaker breaker_;
    bool rebreak_;
    double speedLimit_;
    std::vector<CueLayout> layouts_;
};

} // namespace TalvoKit
