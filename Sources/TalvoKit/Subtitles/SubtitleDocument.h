#pragma once

#include "TalvoKit/Subtitles/CueLayout.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"
#include "TalvoKit/Subtitles/TimingSignature.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// A parsed subtitle file: it hands out the texts to translate, takes the translations back in
/// the same order, renders itself and proves with its timing signature that nothing but the
/// texts changed. Documents are reference objects with one owner (held by `std::unique_ptr`)
/// and are used by one thread at a time.
class SubtitleDocument {
public:
    virtual ~SubtitleDocument() = default;

    /// The file-name suffix, dot included (".srt", ".ass").
    virtual std::string fileExtension() const = 0;
    /// The format the document reads and renders.
    virtual SubtitleFormat kind() const = 0;
    /// The translatable texts in document order; a text holds "\n" where the subtitle has
    /// several lines. A format may record here what `setTexts` needs to put back.
    virtual std::vector<std::string> texts() = 0;
    /// As `texts`, for a caller that gives every text back with `setTexts` before rendering: a
    /// format may hand its own over rather than copy them, and is without texts until then.
    virtual std::vector<std::string> takeTexts() { return texts(); }
    /// Replaces the translatable texts in the same order; throws `SubtitleError::empty` and
    /// changes nothing when the count differs.
    virtual void setTexts(const std::vector<std::string>& texts) = 0;
    /// As `setTexts`, from texts the caller no longer needs: a format may keep them rather than
    /// copy them.
    virtual void giveBackTexts(std::vector<std::string>&& texts) { setTexts(texts); }
    /// One layout per text of `texts()`, in the same order.
    virtual std::vector<CueLayout> layouts() const = 0;
    /// One signature per cue or event, in document order.
    virtual std::vector<TimingSignature> timingSignature() const = 0;
    /// Hands each signature of `timingSignature` to `visit` in order, without holding them all
    /// at once; formats whose signatures are built per cue override it to stay that small.
    virtual void visitTimingSignature(const std::function<void(const TimingSignature&)>& visit) const {
        for (const auto& signature : timingSignature())
            visit(signature);
    }
    /// What a player shows of each cue or event, in document order: its signature, as
    /// `visitTimingSignature` gives it, and its text exactly as the document holds it (SubRip's
    /// lines joined with "\n", ASS's text field verbatim). Written and read back, a document must
    /// give the same cues.
    using CueVisitor = std::function<void(const TimingSignature&, std::string_view text)>;
    virtual void visitCues(const CueVisitor& visit) const = 0;
    /// The whole document as text, with "\n" line endings.
    virtual std::string render() const = 0;
    /// The text of `render` handed to `put` a piece at a time, in order; formats override it so
    /// that a long file is written out without ever being whole in memory.
    virtual void renderInPieces(const std::function<void(std::string_view)>& put) const { put(render()); }

protected:
    SubtitleDocument() = default;
    SubtitleDocument(const SubtitleDocument&) = default;
    SubtitleDocument& operator=(const SubtitleDocument&) = default;
};

} // namespace TalvoKit
