#pragma once

#include "TalvoKit/Media/CueTime.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/SubtitleTrack.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <cstdint>
#include <filesystem>
#include <future>
#include <stop_token>
#include <vector>

namespace TalvoKit {

/// The proof, made before an output is committed, that what was written shows every cue at its
/// source's time: the written file, or the written video's new track, is read back by our own
/// reader and by ffprobe as a player would read it, and its cues are counted and every start
/// and end compared, in order, with those of the untranslated document. Any difference fails
/// with `JobError::incompleteOutput`, naming the first one.
class WrittenTrackProof {
public:
    /// `reference` is the untranslated document as it was before the translation went in;
    /// `folder` is the job's own, where the proof keeps its files. ffprobe starts reading the
    /// reference at once, while the translation runs, so that only the written side is left
    /// for the end; `stop` ends it. Without ffprobe (an empty `ffmpeg`, as for a subtitle file
    /// on a machine without it) the proof is our reader's alone.
    WrittenTrackProof(FFmpeg ffmpeg, const SubtitleDocument& reference, const std::filesystem::path& folder,
                      const std::stop_token& stop);
    WrittenTrackProof(const WrittenTrackProof&) = delete;
    WrittenTrackProof& operator=(const WrittenTrackProof&) = delete;
    /// Waits for ffprobe's reading of the reference, which the stop of the job cuts short.
    ~WrittenTrackProof() = default;

    /// Whether `document` has the reference's timing signature cue by cue: a translation put
    /// into the reference must keep it.
    bool keepsTimingOf(const SubtitleDocument& document) const;

    /// A subtitle file written in the reference's format: reread, it must have the reference's
    /// timing signature cue by cue, and ffprobe must read from it the cues it reads from the
    /// reference, at the same times.
    void checkFile(const std::filesystem::path& written, const std::stop_token& stop) const;

    /// Subtitle stream `stream` (counted among the subtitle streams), of `codec`, of a written
    /// video: ffprobe's packets, and the track extracted into the proof's folder and read by us,
    /// must show the reference's cues at its times, within the format's quantum.
    void checkTrack(const std::filesystem::path& video, const std::string& codec, std::size_t stream,
                    const std::stop_token& stop) const;

    /// Every cue's start and end as its document writes them (SubRip "00:00:01,500", ASS
    /// "0:00:01.50"), in document order.
    static std::vector<CueTime> timesOf(const SubtitleDocument& document);

    /// Fails when `written`, read by `reader`, is not `expected` cue by cue within `quantum`
    /// microseconds.
    static void compare(const std::vector<CueTime>& expected, const std::vector<CueTime>& written,
                        int64_t quantum, const std::string& reader);

    /// The untranslated document as written for ffprobe; it exists only when ffprobe does.
    const std::filesystem::path& referenceFile() const { return referenceFile_; }

private:
    /// ffprobe's times of the reference; its failure is the proof's.
    std::vector<CueTime> referenceTimes() const;

    FFmpeg ffmpeg_;
    /// One hash per cue or event of the reference's timing signature: enough to tell whether a
    /// document keeps the same timing without holding a second copy of it.
    std::vector<uint64_t> fingerprint_;
    SubtitleFormat kind_;
    std::filesystem::path folder_;
    std::filesystem::path referenceFile_;
    mutable std::shared_future<std::vector<CueTime>> referencePackets_;
};

} // namespace TalvoKit
