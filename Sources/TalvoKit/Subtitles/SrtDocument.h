#pragma once

#include "TalvoKit/Subtitles/CueRuns.h"
#include "TalvoKit/Subtitles/SrtCue.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// A SubRip document. Times are never parsed into numbers or reformatted and cues are never
/// renumbered; only the cue texts change between parse and render, and the separator between
/// the two times is always written " --> ". A text line that would read as a timing line is
/// written with "→" for its arrow, so that no text can ever start a cue of its own.
class SrtDocument final : public SubtitleDocument {
public:
    explicit SrtDocument(std::vector<SrtCue> cues);

    /// Parses SubRip text with any line endings. A cue's text ends at a blank line or, as
    /// players end it, before a line that starts a cue even with no blank line before it: a
    /// timing line, or a counter line (`isCounterLine`) followed by one. A block without a
    /// timing line that follows a cue continues that cue's text, the blank lines between kept,
    /// so no text is ever lost; other malformed blocks are skipped silently. A cue without its
    /// counter line is numbered by its place, counting `cuesBefore` cues before the text (those
    /// of the runs before it, when a long text is read in runs). Throws `SubtitleError::empty`
    /// when no cue is left.
    static std::unique_ptr<SrtDocument> parse(std::string_view text, std::size_t cuesBefore = 0);

    /// Where cues surely begin, for reading a SubRip text in runs: before a block (the lines
    /// after a blank one) of a number line and a timing line, which starts a cue of its own,
    /// numbered as written, whatever came before. A cue without its number line is not a place
    /// to cut: its number is made from its place in the whole.
    static CueRuns::Rule cueRunRule();

    std::string fileExtension() const override { return ".srt"; }
    SubtitleFormat kind() const override { return SubtitleFormat::srt; }
    /// Every cue's text, in order; every cue counts as translatable.
    std::vector<std::string> texts() override;
    /// Moves every cue's text out, leaving it empty.
    std::vector<std::string> takeTexts() override;
    void setTexts(const std::vector<std::string>& texts) override;
    void giveBackTexts(std::vector<std::string>&& texts) override;
    /// Every cue's duration; every cue's breaks are free to move.
    std::vector<CueLayout> layouts() const override;
    /// Per cue: number, start, end and extra, so that a renumbered cue or a changed position
    /// suffix counts as a timing change too.
    std::vector<TimingSignature> timingSignature() const override;
    void visitTimingSignature(const std::function<void(const TimingSignature&)>& visit) const override;
    void visitCues(const CueVisitor& visit) const override;
    std::string render() const override;
    void renderInPieces(const std::function<void(std::string_view)>& put) const override;

    /// What the warning about lines that belong to no cue says — a block without a timing line
    /// before the first cue, a number line not followed by one — which parsing set aside; none
    /// when there were none.
    std::optional<std::string> setAsideNotice() const;

    /// Whether a line is a cue counter: ASCII digits, with nothing but white space around them.
    /// Inside a text, such a line followed by a timing line starts a cue (ffmpeg takes any line
    /// that begins with a number there, "2a" too; a line of digits alone is the sure case).
    static bool isCounterLine(std::string_view line);

    /// A cue's text as `render` writes it: a line that a reader would take for a timing line
    /// (ffmpeg takes any line that reads as two times around "-->", blank line before it or not)
    /// would end the cue there and start one of its own, so its arrow is written as "→".
    static std::string writtenText(std::string_view text);

    std::vector<SrtCue> cues;
    /// How many lines parsing set aside, and the 1-based number of the first.
    std::size_t setAsideLines = 0;
    std::size_t firstSetAsideLine = 0;
};

} // namespace TalvoKit
