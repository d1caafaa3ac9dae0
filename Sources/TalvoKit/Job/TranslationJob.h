#pragma once

#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Job/JobResult.h"
#include "TalvoKit/Job/JobUpdate.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stop_token>
#include <string_view>

namespace TalvoKit {

/// The whole road from a video to a copy of it with a Spanish subtitle track: probe, refuse
/// what cannot or need not be done, extract the source track, optionally strip SDH, check the
/// engine, translate, rebuild with every timing proven unchanged, mux and probe the result.
/// Intermediate files live in a private work folder that is removed on every way out. The job
/// wraps nothing: every failure reaches the caller with its own description.
///
/// What the user has is never put at risk: the job holds an `OutputLock` on its output for the
/// whole run, so a second job for it is refused before any work; the video is written as a
/// `StagedOutput` (a hidden file beside the output) that is renamed over the output only after
/// ffmpeg reported no error and the probe found every stream of the source plus the new one, and
/// only after ffmpeg read back every cue of the rebuilt subtitle file. On every other way out the
/// hidden file is removed and an earlier output stays as it was. Both hidden files are listed for
/// `ExitCleanup` while the job runs: a front end that must exit at once calls
/// `ExitCleanup::removeAll()` first.
class TranslationJob {
public:
    using UpdateHandler = std::function<void(const JobUpdate&)>;
    /// How the job reads the extracted track into a document, as `Subtitles::load` does. The
    /// job proves its own output against what this returns, whoever supplies it.
    using DocumentLoader = std::function<std::unique_ptr<SubtitleDocument>(const std::filesystem::path&,
                                                                           std::string_view codec)>;

    TranslationJob(FFmpeg ffmpeg, std::shared_ptr<const TranslationBackend> backend, JobOptions options,
                   std::filesystem::path cacheDirectory, DocumentLoader loadDocument = Subtitles::load);

    /// Runs the job on the calling thread, which it blocks throughout. `onUpdate` is called on
    /// this thread, one report at a time. A stop ends the run at once, whatever stage it is in
    /// (a running ffprobe or ffmpeg is ended, a half-written output removed), with
    /// `CancellationError`; the call returns only when nothing of the run is left running.
    JobResult run(const std::filesystem::path& source, const UpdateHandler& onUpdate,
                  const std::stop_token& stop) const;

    /// Where a job with `options` writes the translation of `source`: `options.outputURL`, else
    /// the default name with ".es".
    static std::filesystem::path outputURL(const JobOptions& options, const std::filesystem::path& source);

    /// Beside `source`: its name without extension + `suffix` + its extension ("mkv" if none).
    static std::filesystem::path defaultOutputURL(const std::filesystem::path& source,
                                                  std::string_view suffix);

    const FFmpeg& ffmpeg() const { return ffmpeg_; }
    const JobOptions& options() const { return options_; }
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }

private:
    FFmpeg ffmpeg_;
    std::shared_ptr<const TranslationBackend> backend_;
    JobOptions options_;
    std::filesystem::path cacheDirectory_;
    DocumentLoader loadDocument_;
};

} // namespace TalvoKit
