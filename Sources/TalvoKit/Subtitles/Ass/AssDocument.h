#pragma once

#include "TalvoKit/Subtitles/Ass/AssEvent.h"
#include "TalvoKit/Subtitles/CueRuns.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// An Advanced SubStation Alpha or SubStation Alpha document. It keeps every line of the file
/// except the event lines it parsed, which it writes anew from the events; script info,
/// styles, fonts and any other section are written back exactly as read. Only Dialogue events
/// are translated; Comment events are kept and verified. `setTexts` takes the codes out of each
/// event's text again as `texts()` did and puts them back around the translation, so that no
/// event holds its codes twice while the translation runs.
class AssDocument final : public SubtitleDocument {
public:
    /// `lines` are the lines of the file that are not events, as `lines` below.
    AssDocument(std::vector<std::string> lines, std::vector<std::shared_ptr<AssEvent>> events);

    /// Parses ASS/SSA text with any line endings; throws `SubtitleError::empty` when no
    /// Dialogue or Comment line stands inside an events section.
    static std::unique_ptr<AssDocument> parse(std::string_view input);

    /// Where events surely begin, for reading an ASS/SSA text in runs. Parsing carries a state
    /// from line to line (the section, the columns of the last Format line), which the head, all
    /// before the first event, sets up again before every run: so an event line starts a run
    /// only while nothing but event lines has come since the first.
    static CueRuns::Rule cueRunRule();

    std::string fileExtension() const override { return ".ass"; }
    SubtitleFormat kind() const override { return SubtitleFormat::ass; }
    /// The Dialogue events, in order (shared, not copied).
    std::vector<std::shared_ptr<AssEvent>> translatable() const;
    /// The protected text of every Dialogue event.
    std::vector<std::string> texts() override;
    void setTexts(const std::vector<std::string>& texts) override;
    /// Each Dialogue event's duration. Its breaks stay where they are when the event is
    /// positioned (`\pos`, `\move`, an alignment other than the default bottom centre), or when
    /// the script wraps lines itself (WrapStyle 0, the default, or 3) and the event has no `\N`.
    std::vector<CueLayout> layouts() const override;
    /// Per event, Comments included: the kind followed by every field but the text, wherever
    /// the format puts the text column.
    std::vector<TimingSignature> timingSignature() const override;
    /// The same signatures, built and handed over one at a time.
    void visitTimingSignature(const std::function<void(const TimingSignature&)>& visit) const override;
    void visitCues(const CueVisitor& visit) const override;
    /// Every line, the events' in their places in their normalised form, joined with "\n".
    /// Throws `std::out_of_range` for an event whose place is past every line.
    std::string render() const override;
    void renderInPieces(const std::function<void(std::string_view)>& put) const override;

    /// Every line of the file after line-ending normalisation but the events' own, in order;
    /// each event's `lineNumber` says where among all the lines render writes it.
    std::vector<std::string> lines;
    std::vector<std::shared_ptr<AssEvent>> events;
};

} // namespace TalvoKit
