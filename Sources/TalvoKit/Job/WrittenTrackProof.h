#pragma once

#include "TalvoKit/Media/CueTime.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace TalvoKit {

/// The proof, made before an output is committed, that what was written shows what the source
/// shows. Two readers look at it, and each is compared only with itself:
///  - our reader rereads the written bytes, which must give back the document that was written,
///    cue by cue, times and text (`checkReread`);
///  - a player's reader (`SubtitlePackets`) reads the cues of the written file, or of the copy's
///    new track, which must be the cues it reads from the source track: every one of them, or,
///    when SDH stripping took some out, each one a cue of the source and as many as the trial
///    showed, at the same times within the format's quantum and in any order (`checkCues`); a
///    subtitle file written on its own must show exactly the cues its trial showed, which were
///    those of the source (`checkCuesAsInTrial`).
/// The trial (`trialCues`), before anything is paid for, runs the same proof on the untranslated
/// document: a source whose shape cannot pass is refused then, and a failure after the work can
/// only mean the translation broke something. Failures are `JobError`s naming the first
/// difference: `unplayableSource` in the trial, `incompleteOutput` after it.
class WrittenTrackProof {
public:
    /// One hash per cue or event of a document, of its times and text: enough to tell whether a
    /// reread gives back what was written without holding a second copy of it.
    using Fingerprint = std::vector<uint64_t>;

    /// `untranslated` is the document as the translation will go into it (SDH stripped, when
    /// `stripped`, so that the source shows cues the output does not).
    WrittenTrackProof(const SubtitleDocument& untranslated, bool stripped);

    /// Whether `document` has the untranslated document's timing signature cue by cue: a
    /// translation put into it must keep it.
    bool keepsTimingOf(const SubtitleDocument& document) const;

    /// The format the proof reads the written files in: the untranslated document's.
    SubtitleFormat kind() const { return kind_; }

    /// The document's cues, times and text, as its written form must reread.
    static Fingerprint fingerprintOf(const SubtitleDocument& document);
    /// When the document shows each cue, as we read its times (an ASS comment shows nothing), in
    /// document order.
    static std::vector<CueTime> timesOf(const SubtitleDocument& document);

    /// The trial's half of our reader: the untranslated document written to `written` (in its
    /// own format) must reread as it is.
    void trialReread(const std::filesystem::path& written) const;
    /// Our reader on the written translation: `written` must reread as `expected`.
    void checkReread(const std::filesystem::path& written, const Fingerprint& expected) const;

    /// The trial's half of the player's reader: the untranslated document as written shows
    /// `written` where the source shows `source`. Remembers what it showed, in a few bytes.
    void trialCues(const std::vector<CueTime>& source, const std::vector<CueTime>& written);
    /// Lets go of what only the trial needed.
    void endTrial();
    /// The player's reader on a copy's new track, `written`, against `source`, the track it came
    /// from copied beside it, as the trial did; as many cues as the trial showed.
    void checkCues(const std::vector<CueTime>& source, const std::vector<CueTime>& written) const;
    /// The player's reader on a subtitle file written on its own: it must show the cues its trial
    /// showed, the same times (a cue repeated at the same times counts once: ffmpeg may read two
    /// such as one). `source` reads the source's cues again, to name the first difference, only
    /// when there is one; none when it cannot.
    void checkCuesAsInTrial(const std::vector<CueTime>& written,
                            const std::function<std::optional<std::vector<CueTime>>()>& source) const;

    /// Why `written` does not show the cues of `source` within `quantum` microseconds, in any
    /// order; none when it does. With `subset`, source cues may be missing from `written`; without
    /// it, only a source cue that repeats the times of the one before it may be, and `written`
    /// may repeat a cue the source shows once: ffmpeg reads a SubRip cue repeated whole as one,
    /// unless it reads the two apart.
    static std::optional<std::string> mismatch(std::vector<CueTime> source, std::vector<CueTime> written,
                                               bool subset, int64_t quantum);

private:
    [[noreturn]] static void refuse(const std::string& detail);
    [[noreturn]] static void fail(const std::string& detail);
    /// Why `written` does not reread as `expected`; none when it does.
    std::optional<std::string> rereadMismatch(const std::filesystem::path& written,
                                              const Fingerprint& expected) const;

    /// Hashes of the untranslated document's timing signatures.
    std::vector<uint64_t> timing_;
    Fingerprint untranslated_;
    SubtitleFormat kind_;
    bool stripped_;
    /// How many cues at distinct times the trial's written side showed, and their digest.
    std::optional<std::size_t> trialCount_;
    uint64_t trialDigest_ = 0;
};

} // namespace TalvoKit
