/*
 * Holds everything about the one open file, from probe to result, and moves it through its phases.
 * open() probes off the main thread and probed() makes the file ready or failed; start() prepares
 * a job and launch() runs it, its reports coming back as posted calls. Jobs go one at a time: a
 * start during an ending run is parked in pendingLaunch_ until reap() finds the queue idle.
 * Methods that write state open a Notification first and write through assign(); helpers such as
 * returnToReady() and forgetEstimate() rely on their caller's.
 */
#include "DoravIVA/Model/AppState.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/FileFailure.h"
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>

namespace DoravIVA {
namespace fs = std::filesystem;
using namespace TalvoKit;

AppState::AppState(QObject* parent) : AppState(Dependencies{}, parent) {}

AppState::AppState(Dependencies dependencies, QObject* parent)
    : QObject(parent), dependencies_(std::move(dependencies)) {}

// The probes and jobs still running are stopped and joined by their `BackgroundWork`; what they
// posted meanwhile is dropped with it.
AppState::~AppState() = default;

// Leaves the output path alone, although its extension can depend on the track: planOutput() has
// to run for the path to follow.
void AppState::setSelectedTrack(std::optional<int64_t> index) {
    const Notification notification(*this);
    assign(selectedTrack_, index);
}
// A path given here is the user's choice, and planOutput() no longer touches it. Passing none
// gives the path back to the planning.
void AppState::setOutputPath(std::optional<fs::path> file) {
    const Notification notification(*this);
    outputChosen_ = file.has_value();
    assign(outputPath_, std::move(file));
}

bool AppState::isSubtitleSource() const {
    return sourcePath_ && TranslationJob::isSubtitleFile(*sourcePath_);
}

// Needs a source path, which it reads unchecked. The extension comes from the selected track;
// without a listing or a matching track it is ".srt".
fs::path AppState::plannedOutput(const JobOptions& options) const {
    std::string extension = ".srt";
    if (info_)
        for (const auto& track : info_->tracks)
            if (track.index == selectedTrack_)
                extension = track.preferredExtension();
    return TranslationJob::plannedOutputPath(*sourcePath_, extension, options);
}

void AppState::planOutput(const Preferences& preferences) {
    const Notification notification(*this);
    if (outputChosen_ || !sourcePath_ || !info_)
        return;
    assign(outputPath_,
           std::optional<fs::path>(plannedOutput(preferences.makeJobOptions({}, selectedTrack_, force_))));
}
void AppState::setForce(bool force) {
    const Notification notification(*this);
    assign(force_, force);
}

// An empty dependency means the real search; a given function replaces it entirely, even when it
// finds nothing.
std::optional<FFmpeg> AppState::locate(const std::optional<fs::path>& directory) const {
    return dependencies_.locateFFmpeg ? dependencies_.locateFFmpeg(directory) : FFmpeg::locate(directory);
}

std::optional<FFmpeg> AppState::ffmpeg(const Preferences& preferences) const {
    const std::string directory = preferences.ffmpegDirectory();
    return locate(directory.empty() ? std::nullopt : std::optional<fs::path>(directory));
}

void AppState::checkTools(const Preferences& preferences) {
    const Notification notification(*this);
    const auto tools = ffmpeg(preferences);
    if (!tools) {
        assign(ffmpegReady_, false);
        assign(ffmpegStatus_, std::optional<std::string>(PlatformWords::ffmpegNotFound()));
        return;
    }
    assign(ffmpegReady_, true);
    std::string status;
    // Being ready depends on finding the programs, not on this call: if it throws, the status
    // falls back to a plain text and ffmpeg still counts as found.
    try {
        status = tools->version();
    } catch (const std::exception&) {
        // The programs are there; only their version line could not be read.
    }
    assign(ffmpegStatus_, std::optional<std::string>(status.empty() ? "ffmpeg encontrado" : status));
}

std::optional<std::string> AppState::encoding() const {
    // A failed probe leaves the earlier file's listing in place; only the choice is this file's.
    if (phase_.kind == Phase::Kind::failed)
        return encoding_;
    if (!isSubtitleSource() || !info_ || info_->tracks.empty())
        return std::nullopt;
    return info_->tracks.front().encoding;
}

void AppState::load(const fs::path& file, const Preferences& preferences) {
    open(file, preferences, std::nullopt);
}

// A new encoding means probing the same file from the start, so the chosen output and the estimate
// are given up as well. Nothing happens for a video or without a file. The path is copied because
// open() writes sourcePath_ while still using its argument.
void AppState::setEncoding(const std::string& name, const Preferences& preferences) {
    if (const auto file = sourcePath_; file && isSubtitleSource())
        open(*file, preferences, name);
}

// Takes a file in place of the present one. The old work is let go first, then what belonged to
// the old file is cleared, and only then does the probe start, with the outcome arriving in
// probed().
void AppState::open(const fs::path& file, const Preferences& preferences,
                    std::optional<std::string> encoding) {
    const Notification notification(*this);
    // A job still running belongs to the file being replaced; its outcome must not land on this one,
    // nor the probe of a file opened before.
    stopTask();
    stoppingRun_.reset();
    probes_.drop(probe_);
    assign(offersEncodingChoice_, false);
    const auto tools = ffmpeg(preferences);
    const bool subtitleFile = TranslationJob::isSubtitleFile(file);
    if (!tools && !subtitleFile) {
        // Fills in ffmpegStatus_, whose text becomes the failure's message. This way out comes
        // before sourcePath_ is assigned, so the state still names the file opened earlier.
        checkTools(preferences);
        assign(phase_, Phase::failed(ffmpegStatus_.value_or("Falta ffmpeg.")));
        return;
    }
    assign(sourcePath_, std::optional<fs::path>(file));
    assign(result_, std::optional<JobResult>());
    assign(warnings_, std::vector<std::string>());
    assign(force_, false);
    assign(encoding_, std::move(encoding));
    outputChosen_ = false;
    forgetEstimate();
    assign(phase_, Phase::inspecting());
    // The worker gets copies of all it needs and does not touch this object. Its exceptions become
    // a Probed without info, carrying the text to show and whether an unknown encoding was the
    // reason.
    probe_ = probes_.start<Probed>(
        [file, tools, subtitleFile, encoding = encoding_](const std::stop_token& stop) -> Probed {
            try {
                return {subtitleFile ? TranslationJob::inspectSubtitleFile(file, encoding)
                                     : tools->inspect(file, stop),
                        {},
                        false};
            } catch (const std::exception& error) {
                const auto* subtitles = dynamic_cast<const SubtitleError*>(&error);
                return {std::nullopt, FileFailure::describe(error),
                        subtitles != nullptr && subtitles->kind() == SubtitleError::Kind::unknownEncoding};
            }
        },
        [this, subtitleFile,
         planned = preferences.makeJobOptions({}, {}, false)](BackgroundWork::Outcome<Probed> outcome) {
            // An outcome without a value brings its own error text, which is put in the same form
            // so that probed() has one kind of failure to deal with.
            probed(outcome.value ? std::move(*outcome.value) : Probed{std::nullopt, outcome.error, false},
                   subtitleFile, planned);
        });
}

void AppState::probed(Probed outcome, bool subtitleFile, const JobOptions& planned) {
    const Notification notification(*this);
    probe_.reset();
    if (!outcome.info) {
        // A failed subtitle file offers the choice if its encoding could not be told, or if one
        // had already been chosen, since that choice may be what made the reading fail.
        assign(offersEncodingChoice_, subtitleFile && (encoding_.has_value() || outcome.unknownEncoding));
        assign(phase_, Phase::failed(std::move(outcome.failure)));
        return;
    }
    MediaInfo& info = *outcome.info;
    const auto found = subtitleFile ? info.tracks.front().encoding : std::nullopt;
    // On success the choice stays for an encoding the user picked, and appears for one found that
    // is not Unicode: "ISO-8859-1" offers it, "UTF-8" does not.
    assign(offersEncodingChoice_, encoding_.has_value() || (found && !found->starts_with("UTF-")));
    // A subtitle file's one track is the one to translate, whatever language its name states.
    const auto source = subtitleFile ? std::optional(info.tracks.front()) : info.pickSource("eng");
    // Read now, like the source above, because the next statement moves the listing away.
    const bool hasTracks = !info.tracks.empty();
    assign(info_, std::optional<MediaInfo>(std::move(info)));
    assign(selectedTrack_, source ? std::optional<int64_t>(source->index) : std::nullopt);
    // plannedOutput() reads the listing and the selected track, so both have to be in place before
    // this.
    assign(outputPath_, std::optional<fs::path>(plannedOutput(planned)));
    // A file that was read but holds no subtitle track ends as a failure too, though its listing
    // is kept.
    assign(phase_, hasTracks ? Phase::ready() : Phase::failed(JobError::noSubtitles().what()));
}

// Plans the path first, so that the question is about the file start() would write with the
// present options. A path the user chose is not reported, as the save panel has already asked
// about it.
std::optional<fs::path> AppState::outputToReplace(const Preferences& preferences) {
    planOutput(preferences);
    if (outputChosen_ || !outputPath_)
        return std::nullopt;
    std::error_code missing;
    // Looks at the link itself instead of following it, so a link whose target is gone still
    // counts as something in the way. The error code keeps a missing file from throwing. A
    // directory is not reported, as it is no file to replace.
    const auto existing = fs::symlink_status(*outputPath_, missing);
    if (!fs::exists(existing) || fs::is_directory(existing))
        return std::nullopt;
    return outputPath_;
}

// Returns without a change when there is no source, or when a video has no ffmpeg; a subtitle file
// can go on without it. Everything that can fail here comes before the phase turns to working.
void AppState::start(const Preferences& preferences, bool overwrite) {
    const Notification notification(*this);
    if (!sourcePath_)
        return;
    const auto tools = ffmpeg(preferences);
    if (!tools && !isSubtitleSource())
        return;
    // Only one job at a time: one still running is stopped and its outcome ignored.
    stopTask();
    stoppingRun_.reset();
    // The output follows the options as they are now, a sidecar switched on since the probe too.
    planOutput(preferences);

    std::shared_ptr<const TranslationBackend> backend;
    // An engine that cannot be built ends the start with its message on the failure screen, before
    // any job exists.
    try {
        const EngineConfiguration configuration = preferences.engineConfiguration();
        backend =
            dependencies_.makeEngine ? dependencies_.makeEngine(configuration) : configuration.makeBackend();
    } catch (const std::exception& error) {
        assign(phase_, Phase::failed(error.what()));
        return;
    }
    JobOptions options = preferences.makeJobOptions(outputPath_, selectedTrack_, force_);
    options.encoding = encoding_;
    // The save panel asked before it chose a name that is taken.
    options.overwrite = overwrite || outputChosen_;
    // An empty FFmpeg gets here only for a subtitle file, since a video without the tools has
    // returned above.
    TranslationJob job(tools.value_or(FFmpeg{}), std::move(backend), std::move(options),
                       Preferences::cacheDirectory());

    assign(phase_, Phase::working());
    assign(stage_, JobStage::analyzing);
    assign(detail_, std::string());
    assign(progress_, std::optional<double>());
    assign(warnings_, std::vector<std::string>());

    // The phase already says working even if the job still has to wait. The member is emptied
    // before the call, so the launch happens once, either here or later in reap().
    pendingLaunch_ = [this, job = std::move(job), source = *sourcePath_] { launch(job, source); };
    // Two jobs must never write at once (two ffmpeg on one output): this one waits for the last.
    if (jobs_.idle())
        std::exchange(pendingLaunch_, nullptr)();
}

// The worker runs on its own copies of the job, the path and the replacement function. It reaches
// this object only through post, so the fields are written on the main thread.
void AppState::launch(const TranslationJob& job, const fs::path& source) {
    task_ = jobs_.start([this, job, source, runJob = dependencies_.runJob](const std::stop_token& stop,
                                                                           const BackgroundWork::Post& post) {
        // Each report is its own main-thread call; they arrive in order, before the outcome.
        const TranslationJob::UpdateHandler onUpdate = [this, post](const JobUpdate& update) {
            post([this, update] { applyUpdate(update); });
        };
        try {
            JobResult result = runJob ? runJob(job, source, onUpdate, stop) : job.run(source, onUpdate, stop);
            post([this, result = std::move(result)] { jobSucceeded(result); });
        } catch (const CancellationError&) {
            post([this] { jobFailed({}, true); });
        } catch (const std::exception& error) {
            // A stop can surface as an ordinary error, for instance from a program that was cut
            // short. Whether one was requested is read here in the worker, and jobFailed() then
            // treats the error as a cancellation.
            post([this, message = FileFailure::describe(error), cancelled = stop.stop_requested()] {
                jobFailed(message, cancelled);
            });
        }
    });
}

// Safe to call after any change: it does nothing unless the file is ready with a track selected,
// and starts work only when the question differs from the last one.
void AppState::refreshEstimate(const Preferences& preferences) {
    const Notification notification(*this);
    if (phase_.kind != Phase::Kind::ready || !sourcePath_ || !selectedTrack_)
        return;
    const auto tools = ffmpeg(preferences);
    if (!tools && !isSubtitleSource())
        return;
    const EngineConfiguration configuration = preferences.engineConfiguration();
    JobOptions options = preferences.makeJobOptions(outputPath_, selectedTrack_, force_);
    options.encoding = encoding_;
    // File, options and engine summary together are the question. It is built before the options
    // are moved into the job, and an equal one returns early, whether its answer is known, on its
    // way or failed.
    auto asked = std::make_tuple(*sourcePath_, options, configuration.summary());
    if (estimated_ == asked)
        return;
    forgetEstimate();
    // Remembered before the engine is built, so an engine that cannot be made is not tried again
    // until one of the inputs changes.
    estimated_ = std::move(asked);
    std::shared_ptr<const TranslationBackend> backend;
    try {
        backend =
            dependencies_.makeEngine ? dependencies_.makeEngine(configuration) : configuration.makeBackend();
    } catch (const std::exception&) {
        return; // the start button tells why the engine cannot run
    }
    // Reading the track takes ffmpeg: it runs off the window's thread, and a newer estimate or
    // another file drops it.
    estimating_ = estimates_.start<TokenEstimate>(
        [source = *sourcePath_, job = TranslationJob(tools.value_or(FFmpeg{}), std::move(backend),
                                                     std::move(options), Preferences::cacheDirectory())](
            const std::stop_token& stop) { return job.estimate(source, stop); },
        [this](const BackgroundWork::Outcome<TokenEstimate>& outcome) {
            const Notification done(*this);
            estimating_.reset();
            // A file the job would refuse says so when it starts; the estimate just stays away.
            if (outcome.value)
                assign(estimate_, outcome.value);
        });
}

// Drops a parked launch and asks the current run to stop, without waiting for it. The run's number
// comes back only if it was still going; task_ is emptied in any case, so a second call returns
// nothing.
std::optional<uint64_t> AppState::stopTask() {
    pendingLaunch_ = nullptr; // a job that never started has nothing to stop
    const auto run = std::exchange(task_, std::nullopt);
    if (!run || !jobs_.isRunning(*run))
        return std::nullopt;
    jobs_.stop(*run);
    return run;
}

void AppState::applyUpdate(const JobUpdate& update) {
    const Notification notification(*this);
    assign(stage_, update.stage);
    assign(detail_, update.detail);
    assign(progress_, update.progress);
}

void AppState::jobSucceeded(const JobResult& result) {
    const Notification notification(*this);
    assign(result_, std::optional<JobResult>(result));
    assign(warnings_, result.warnings);
    assign(phase_, Phase::finished());
}

// A cancelled run is no failure: the file goes back to ready and the message is dropped.
void AppState::jobFailed(const std::string& message, bool cancelled) {
    const Notification notification(*this);
    assign(phase_, cancelled ? Phase::ready() : Phase::failed(message));
}

// Handles a run that has ended. Only the run cancel() is waiting for brings the phase back to
// ready; after a new start() or a reset() stoppingRun_ is empty, and the old run's end leaves
// their phase alone. The parked job is launched last, once no other is left.
void AppState::reap(uint64_t run) {
    const Notification notification(*this);
    if (stoppingRun_ == run) {
        stoppingRun_.reset();
        fieldsChanged_ = true; // `stopping()` turned false
        returnToReady();
    }
    if (jobs_.idle() && pendingLaunch_)
        std::exchange(pendingLaunch_, nullptr)();
}

// Three cases: a running job is told to stop and the phase waits for reap(); a job still parked is
// dropped by stopTask() and the file is ready at once; a second call while the run is ending
// changes nothing, because stoppingRun_ is set.
void AppState::cancel() {
    const Notification notification(*this);
    // The job panel stays on its work until the job has really ended: only then is its ffmpeg
    // gone and may another start.
    if (const auto running = stopTask()) {
        stoppingRun_ = running;
        fieldsChanged_ = true; // `stopping()` turned true
        return;
    }
    if (!stoppingRun_)
        returnToReady();
}

void AppState::returnToReady() {
    assign(phase_, Phase::ready());
    assign(detail_, std::string());
    assign(progress_, std::optional<double>());
}

// Goes back to having no file, whatever is going on. What is known about ffmpeg stays, as it does
// not belong to the file.
void AppState::reset() {
    const Notification notification(*this);
    stopTask();
    // Without this, the late end of the stopped run would make reap() turn the idle state into
    // ready with no file open.
    stoppingRun_.reset();
    probes_.drop(probe_);
    assign(phase_, Phase::idle());
    assign(sourcePath_, std::optional<fs::path>());
    assign(info_, std::optional<MediaInfo>());
    assign(selectedTrack_, std::optional<int64_t>());
    assign(outputPath_, std::optional<fs::path>());
    outputChosen_ = false;
    assign(result_, std::optional<JobResult>());
    assign(warnings_, std::vector<std::string>());
    assign(progress_, std::optional<double>());
    assign(detail_, std::string());
    assign(force_, false);
    assign(encoding_, std::optional<std::string>());
    assign(offersEncodingChoice_, false);
    forgetEstimate();
}

// Clearing the question along with the answer matters: were estimated_ kept, asking about the same
// file and options again would return early and no estimate would ever appear.
void AppState::forgetEstimate() {
    estimates_.drop(estimating_);
    estimated_.reset();
    assign(estimate_, std::optional<TokenEstimate>());
}

} // namespace DoravIVA
