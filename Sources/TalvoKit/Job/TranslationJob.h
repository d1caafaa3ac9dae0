#pragma once

#include "TalvoKit/Job/CueFitting.h"
#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Job/JobResult.h"
#include "TalvoKit/Job/JobUpdate.h"
#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Media/MediaProbe.h"
#include "TalvoKit/Platform/StagedOutput.h"
#include "TalvoKit/Subtitles/SubtitleDocument.h"
#include "TalvoKit/Subtitles/SubtitleFormat.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"
#include "TalvoKit/Translate/TokenEstimate.h"
#include "TalvoKit/Translate/Translator.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// The whole road from a source to its Spanish subtitles. A video is probed, refused when it
/// cannot or need not be done, its track extracted, and the translation muxed into a copy of it
/// and probed again (or, as a sidecar, written beside it). A subtitle file is read and checked
/// instead, and the translation written beside it in its own format. Between the two ends every
/// source takes the same road: optional SDH stripping, the engine check, the translation and
/// the proof that every timing is unchanged. The translation is guided by the glossary and the
/// instructions of the source's folder and, when asked, a brief of the film (`GuidePreparation`),
/// and lines that miss a glossary entry are asked again or named (`GlossaryCheck`). Written
/// subtitle files are UTF-8. Intermediate
/// files live in a private work folder that is removed on every way out. The job wraps nothing:
/// every failure reaches the caller with its own description, and every refusal comes before
/// anything is written.
///
/// What the user has is never put at risk: the job holds an `OutputLock` on its output for the
/// whole run, so a second job for it is refused before any work; every output is written as a
/// `StagedOutput` (a hidden file beside the output) that is renamed over the output only when
/// it is whole: a video only after ffmpeg reported no error and the probe found every stream of
/// the source plus the new one, and only after ffmpeg read back every cue of the rebuilt
/// subtitle file. On every other way out the hidden file is removed and an earlier output stays
/// as it was. Both hidden files are listed for `ExitCleanup` while the job runs: a front end
/// that must exit at once calls `ExitCleanup::removeAll()` first.
class TranslationJob {
public:
    using UpdateHandler = std::function<void(const JobUpdate&)>;
    /// How the job reads the extracted track into a document, as `Subtitles::load` does. The
    /// job proves its own output against what this returns, whoever supplies it.
    using DocumentLoader = std::function<std::unique_ptr<SubtitleDocument>(const std::filesystem::path&,
                                                                           std::string_view codec)>;

    /// A subtitle source never runs ffmpeg, so `ffmpeg` may be empty for one.
    TranslationJob(FFmpeg ffmpeg, std::shared_ptr<const TranslationBackend> backend, JobOptions options,
                   std::filesystem::path cacheDirectory, DocumentLoader loadDocument = Subtitles::load);

    /// Runs the job on the calling thread, which it blocks throughout: on a subtitle file when
    /// `source` is named like one (`isSubtitleFile`), on a video otherwise. `onUpdate` is called
    /// on this thread, one report at a time. A stop ends the run at once, whatever stage it is in
    /// (a running ffprobe or ffmpeg is ended, a half-written output removed), with
    /// `CancellationError`; the call returns only when nothing of the run is left running.
    JobResult run(const std::filesystem::path& source, const UpdateHandler& onUpdate,
                  const std::stop_token& stop) const;

    /// The job on a subtitle text read from `input` to its end, for a script's standard
    /// streams: the translation goes to `output` only once all of it is done and proven, in the
    /// input's format. `format` is what the text must be; none takes it from the content. A pipe
    /// has no name to cache under, so nothing is cached. The result has no output address.
    JobResult run(std::istream& input, std::ostream& output, std::optional<SubtitleFormat> format,
                  const UpdateHandler& onUpdate, const std::stop_token& stop) const;

    /// What `run` on `source` would send to the engine and receive, from the prompts of the run
    /// itself, with the glossary and instructions it will find and the brief it will ask for:
    /// the track is chosen, extracted and read as `run` does (with the same refusals and
    /// errors) and the cache consulted, but nothing goes to the engine and nothing is written
    /// beside the source. What the brief adds to the system text, and lines asked again, are
    /// not foreseen.
    TokenEstimate estimate(const std::filesystem::path& source, const std::stop_token& stop) const;

    /// Whether `run` takes `source` for a subtitle file: by its name (.srt, .ass, .ssa) alone.
    static bool isSubtitleFile(const std::filesystem::path& source);
    /// A subtitle file described the way a probe describes a video, as one text track: its
    /// format as the codec, the language its name states, its cue count, the encoding it was
    /// read in. Reads and checks the file as `run` does, with the same errors.
    static MediaInfo inspectSubtitleFile(const std::filesystem::path& source,
                                         const std::optional<std::string>& encoding = std::nullopt);
    /// Where a job with `options` writes the translation of `source` before anything is known
    /// of it: `plannedOutputPath` with the extension its name states, SubRip for a video's sidecar.
    static std::filesystem::path outputPath(const JobOptions& options, const std::filesystem::path& source);
    /// Every name a job with `options` may write for `source` before its probe tells which: the
    /// one of `outputPath` and, for a video's sidecar named by the plan, the ASS name too, since
    /// its track's format decides.
    static std::vector<std::filesystem::path> outputPaths(const JobOptions& options,
                                                          const std::filesystem::path& source);

    /// The file in `cacheDirectory` that keeps the translations made for `source`, named after
    /// it. Translations of one source are kept apart by who made them (the engine's identity:
    /// engine, model, server) and the Spanish variant.
    static std::filesystem::path cacheFile(const std::filesystem::path& cacheDirectory,
                                           const std::filesystem::path& source);

    /// Beside `source`: its name without extension + `suffix` + its extension ("mkv" if none).
    static std::filesystem::path defaultOutputPath(const std::filesystem::path& source,
                                                   std::string_view suffix);
    /// Where a job writes when `options.outputPath` is none. A subtitle file, or a video's track
    /// with `sidecar`, goes beside the source under its Spanish name with `subtitleExtension`
    /// (the track's or the file's, dot included); a video copy is `defaultOutputPath` with ".es".
    static std::filesystem::path plannedOutputPath(const std::filesystem::path& source,
                                                   std::string_view subtitleExtension,
                                                   const JobOptions& options);

    const FFmpeg& ffmpeg() const { return ffmpeg_; }
    const JobOptions& options() const { return options_; }
    const std::filesystem::path& cacheDirectory() const { return cacheDirectory_; }

private:
    /// A fresh parse of the source's subtitles on every call.
    using Loader = std::function<std::unique_ptr<SubtitleDocument>()>;
    /// A road's `OutputTrial` of the untranslated document (which it may unindent) and the proof
    /// the translation will have to pass.
    using Trial = std::function<void(SubtitleDocument&, WrittenTrackProof&)>;

    JobResult runVideo(const std::filesystem::path& source, const UpdateHandler& onUpdate,
                       const std::stop_token& stop) const;
    JobResult runSubtitleFile(const std::filesystem::path& source, const UpdateHandler& onUpdate,
                              const std::stop_token& stop) const;
    /// The translated document, the proof its written form must pass, and its cues too fast to
    /// read, whose warnings are worded once the output is written (`warnOfFastCues`): a long
    /// film may warn of most of its cues.
    struct Translated {
        std::unique_ptr<SubtitleDocument> document;
        std::unique_ptr<WrittenTrackProof> proof;
        std::vector<CueFitting::FastCue> fastCues;
    };

    /// `document` with its sound descriptions removed when the options ask for it (counted in
    /// `result`), proven to keep only timings that `load` gives; else `document` as it is.
    std::unique_ptr<SubtitleDocument> strippedIfAsked(std::unique_ptr<SubtitleDocument> document,
                                                      const Loader& load, JobResult& result,
                                                      const UpdateHandler& onUpdate) const;
    /// The part every source shares, from the loaded subtitles through the road's `trial`, before
    /// anything is sent, to the proven translation, whose counts and warnings it enters in `result`.
    /// `language` is the source's language code; `cacheName` is the source file, which names the cache file
    /// and whose folder keeps the glossary; none for a pipe (no cache, no folder).
    Translated translate(const Loader& load, const Trial& trial, const std::string& language,
                         const std::optional<std::filesystem::path>& cacheName, JobResult& result,
                         const UpdateHandler& onUpdate, const std::stop_token& stop) const;

    /// Writes the copy of a video with its translated track, muxed, read back and committed, and
    /// enters its tracks in `result`; the document goes once written.
    /// The copy a video's road writes: `track` of `video` is translated into a new track, muxed
    /// by `plan` into `output`, whose name gives the container.
    struct VideoCopy {
        const std::filesystem::path& video;
        const SubtitleTrack& track;
        const MuxPlan& plan;
        const std::filesystem::path& output;
    };
    void writeCopy(const VideoCopy& copy, const MediaProbe& probed, const StagedOutput::Options& staging,
                   const std::filesystem::path& workFolder, Translated& translated, JobResult& result,
                   const UpdateHandler& onUpdate, const std::stop_token& stop) const;

    /// The cache of a run for the source `cacheName` (none for no cache), or null when caching is
    /// off or impossible; what the user should know of it goes into `warnings`.
    std::shared_ptr<TranslationCache> openRunCache(const std::optional<std::filesystem::path>& cacheName,
                                                   std::vector<std::string>& warnings) const;

    /// The translator of this job for a source in `languageName`, with `cache` and `guide`
    /// (either may be null).
    Translator makeTranslator(const std::string& languageName, std::shared_ptr<TranslationCache> cache,
                              std::shared_ptr<const TranslationGuide> guide = nullptr) const;

    /// Fits the `translations` of `texts` to the line limits, shortens the cues too fast to read
    /// when asked to, and returns those still too fast (counted in `result`). The texts go as
    /// soon as the last re-breaking has read them, before the cues are measured.
    std::vector<CueFitting::FastCue> fit(const CueFitting& fitting, std::vector<std::string> texts,
                                         std::vector<std::string>& translations,
                                         std::vector<std::string>& warnings, JobResult& result,
                                         const UpdateHandler& onUpdate, const std::stop_token& stop) const;
    /// Adds to `result` the warning of each cue of `fast`.
    void warnOfFastCues(JobResult& result, const std::vector<CueFitting::FastCue>& fast) const;
    /// Asks the engine to shorten the `fast` cues of `translations`, in place; the tokens it
    /// costs go into `tokens` and what it says into `warnings`.
    void condense(const std::vector<CueFitting::FastCue>& fast, std::vector<std::string>& translations,
                  std::vector<std::string>& warnings, TokenUsage& tokens, const std::stop_token& stop) const;

    FFmpeg ffmpeg_;
    std::shared_ptr<const TranslationBackend> backend_;
    JobOptions options_;
    std::filesystem::path cacheDirectory_;
    DocumentLoader loadDocument_;
};

} // namespace TalvoKit
