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

AppState::~AppState() {
    // Stop every job first so that they wind down together, then wait for each. The queued calls
    // they post meanwhile die with this object: Qt drops posted calls whose context is destroyed.
    for (auto& worker : workers_)
        worker.thread.request_stop();
    workers_.clear();
}

void AppState::setSelectedTrack(std::optional<int64_t> index) {
    assign(selectedTrack_, index);
}
void AppState::setOutputURL(std::optional<fs::path> url) {
    outputChosen_ = url.has_value();
    assign(outputURL_, std::move(url));
}

bool AppState::isSubtitleSource() const {
    return sourceURL_ && TranslationJob::isSubtitleFile(*sourceURL_);
}

fs::path AppState::plannedOutput(const JobOptions& options) const {
    std::string extension = ".srt";
    if (info_)
        for (const auto& track : info_->tracks)
            if (track.index == selectedTrack_)
                extension = track.preferredExtension();
    return TranslationJob::plannedOutputURL(*sourceURL_, extension, options);
}

void AppState::planOutput(const Preferences& preferences) {
    if (outputChosen_ || !sourceURL_ || !info_)
        return;
    assign(outputURL_,
           std::optional<fs::path>(plannedOutput(preferences.makeJobOptions({}, selectedTrack_, force_))));
}
void AppState::setForce(bool force) {
    assign(force_, force);
}

std::optional<FFmpeg> AppState::locate(const std::optional<fs::path>& directory) const {
    return dependencies_.locateFFmpeg ? dependencies_.locateFFmpeg(directory) : FFmpeg::locate(directory);
}

std::optional<FFmpeg> AppState::ffmpeg(const Preferences& preferences) const {
    const std::string directory = preferences.ffmpegDirectory();
    return locate(directory.empty() ? std::nullopt : std::optional<fs::path>(directory));
}

void AppState::checkTools(const Preferences& preferences) {
    const auto tools = ffmpeg(preferences);
    if (!tools) {
        assign(ffmpegReady_, false);
        assign(ffmpegStatus_, std::optional<std::string>(PlatformWords::ffmpegNotFound()));
        return;
    }
    assign(ffmpegReady_, true);
    std::string status;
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

void AppState::load(const fs::path& url, const Preferences& preferences) {
    open(url, preferences, std::nullopt);
}

void AppState::setEncoding(const std::string& name, const Preferences& preferences) {
    if (const auto url = sourceURL_; url && isSubtitleSource())
        open(*url, preferences, name);
}

void AppState::open(const fs::path& url, const Preferences& preferences,
                    std::optional<std::string> encoding) {
    // A job still running belongs to the file being replaced; its outcome must not land on this one.
    stopTask();
    stoppingRun_.reset();
    const uint64_t load = ++lastLoad_;
    assign(offersEncodingChoice_, false);
    const auto tools = ffmpeg(preferences);
    if (!tools && !TranslationJob::isSubtitleFile(url)) {
        checkTools(preferences);
        assign(phase_, Phase::failed(ffmpegStatus_.value_or("Falta ffmpeg.")));
        return;
    }
    assign(sourceURL_, std::optional<fs::path>(url));
    assign(result_, std::optional<JobResult>());
    assign(warnings_, std::vector<std::string>());
    assign(force_, false);
    assign(encoding_, std::move(encoding));
    outputChosen_ = false;
    forgetEstimate();
    assign(phase_, Phase::inspecting());
    // The probe runs from the event loop, so that observers see `inspecting` before it blocks.
    QMetaObject::invokeMethod(
        this,
        [this, load, url, tools, planned = preferences.makeJobOptions({}, {}, false)] {
            probe(load, url, tools, planned);
        },
        Qt::QueuedConnection);
}

void AppState::probe(uint64_t load, const fs::path& url, const std::optional<FFmpeg>& tools,
                     const JobOptions& planned) {
    if (load != lastLoad_)
        return; // a later load or a reset took over
    const bool subtitleFile = TranslationJob::isSubtitleFile(url);
    MediaInfo info;
    try {
        info = subtitleFile ? TranslationJob::inspectSubtitleFile(url, encoding_) : tools->inspect(url);
    } catch (const std::exception& error) {
        const auto* subtitles = dynamic_cast<const SubtitleError*>(&error);
        assign(offersEncodingChoice_,
               subtitleFile &&
                   (encoding_.has_value() ||
                    (subtitles != nullptr && subtitles->kind() == SubtitleError::Kind::unknownEncoding)));
        assign(phase_, Phase::failed(FileFailure::describe(error)));
        return;
    }
    const auto found = subtitleFile ? info.tracks.front().encoding : std::nullopt;
    assign(offersEncodingChoice_, encoding_.has_value() || (found && !found->starts_with("UTF-")));
    // A subtitle file's one track is the one to translate, whatever language its name states.
    const auto source = subtitleFile ? std::optional(info.tracks.front()) : info.pickSource("eng");
    const bool hasTracks = !info.tracks.empty();
    assign(info_, std::optional<MediaInfo>(std::move(info)));
    assign(selectedTrack_, source ? std::optional<int64_t>(source->index) : std::nullopt);
    assign(outputURL_, std::optional<fs::path>(plannedOutput(planned)));
    assign(phase_, hasTracks ? Phase::ready() : Phase::failed(JobError::noSubtitles().what()));
}

std::optional<fs::path> AppState::outputToReplace(const Preferences& preferences) {
    planOutput(preferences);
    if (outputChosen_ || !outputURL_)
        return std::nullopt;
    std::error_code missing;
    const auto existing = fs::symlink_status(*outputURL_, missing);
    if (!fs::exists(existing) || fs::is_directory(existing))
        return std::nullopt;
    return outputURL_;
}

void AppState::start(const Preferences& preferences, bool overwrite) {
    if (!sourceURL_)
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
    try {
        const EngineConfiguration configuration = preferences.engineConfiguration();
        backend =
            dependencies_.makeEngine ? dependencies_.makeEngine(configuration) : configuration.makeBackend();
    } catch (const std::exception& error) {
        assign(phase_, Phase::failed(error.what()));
        return;
    }
    JobOptions options = preferences.makeJobOptions(outputURL_, selectedTrack_, force_);
    options.encoding = encoding_;
    // The save panel asked before it chose a name that is taken.
    options.overwrite = overwrite || outputChosen_;
    TranslationJob job(tools.value_or(FFmpeg{}), std::move(backend), std::move(options),
                       Preferences::cacheDirectory());

    assign(phase_, Phase::working());
    assign(stage_, JobStage::analyzing);
    assign(detail_, std::string());
    assign(progress_, std::optional<double>());
    assign(warnings_, std::vector<std::string>());

    const uint64_t run = ++lastRun_;
    task_ = run;
    pendingLaunch_ = [this, run, job = std::move(job), source = *sourceURL_] { launch(run, job, source); };
    // Two jobs must never write at once (two ffmpeg on one output): this one waits for the last.
    if (workers_.empty())
        std::exchange(pendingLaunch_, nullptr)();
}

void AppState::launch(uint64_t run, const TranslationJob& job, const fs::path& source) {
    Worker& worker = workers_.emplace_back();
    worker.run = run;
    worker.thread =
        std::jthread([this, run, job, source, runJob = dependencies_.runJob](const std::stop_token& stop) {
            // Each report is its own main-thread call; they arrive in order, before the outcome.
            const TranslationJob::UpdateHandler onUpdate = [this, run](const JobUpdate& update) {
                QMetaObject::invokeMethod(
                    this, [this, run, update] { applyUpdate(run, update); }, Qt::QueuedConnection);
            };
            // The outcome is the last call a worker posts; it also lets the main thread join it.
            const auto finish = [this, run](auto outcome) {
                QMetaObject::invokeMethod(
                    this,
                    [this, run, outcome = std::move(outcome)] {
                        outcome();
                        reap(run);
                    },
                    Qt::QueuedConnection);
            };
            try {
                JobResult result =
                    runJob ? runJob(job, source, onUpdate, stop) : job.run(source, onUpdate, stop);
                finish([this, run, result = std::move(result)] { jobSucceeded(run, result); });
            } catch (const CancellationError&) {
                finish([this, run] { jobFailed(run, {}, true); });
            } catch (const std::exception& error) {
                finish([this, run, message = FileFailure::describe(error),
                        cancelled = stop.stop_requested()] { jobFailed(run, message, cancelled); });
            }
        });
}

void AppState::refreshEstimate(const Preferences& preferences) {
    if (phase_.kind != Phase::Kind::ready || !sourceURL_ || !selectedTrack_)
        return;
    const auto tools = ffmpeg(preferences);
    if (!tools && !isSubtitleSource())
        return;
    const EngineConfiguration configuration = preferences.engineConfiguration();
    const JobOptions options = preferences.makeJobOptions(outputURL_, selectedTrack_, force_);
    auto asked = std::make_tuple(*sourceURL_, options, configuration.summary());
    if (estimated_ == asked)
        return;
    estimated_ = std::move(asked);
    assign(estimate_, std::optional<TokenEstimate>());
    std::shared_ptr<const TranslationBackend> backend;
    try {
        backend =
            dependencies_.makeEngine ? dependencies_.makeEngine(configuration) : configuration.makeBackend();
    } catch (const std::exception&) {
        return; // the start button tells why the engine cannot run
    }
    const uint64_t asking = ++lastEstimate_;
    estimator_ =
        std::jthread([this, asking, source = *sourceURL_,
                      job = TranslationJob(tools.value_or(FFmpeg{}), std::move(backend), options,
                                           Preferences::cacheDirectory())](const std::stop_token& stop) {
            try {
                const TokenEstimate worked = job.estimate(source, stop);
                QMetaObject::invokeMethod(
                    this,
                    [this, asking, worked] {
                        if (asking == lastEstimate_)
                            assign(estimate_, std::optional<TokenEstimate>(worked));
                    },
                    Qt::QueuedConnection);
            } catch (const std::exception&) {
                // A file the job would refuse says so when it starts; the estimate just stays away.
            }
        });
}

std::optional<uint64_t> AppState::stopTask() {
    if (!task_)
        return std::nullopt;
    pendingLaunch_ = nullptr; // a job that never started has nothing to stop
    const uint64_t run = *std::exchange(task_, std::nullopt);
    const auto current = std::find_if(workers_.begin(), workers_.end(),
                                      [run](const Worker& worker) { return worker.run == run; });
    if (current == workers_.end())
        return std::nullopt;
    current->thread.request_stop();
    return run;
}

void AppState::applyUpdate(uint64_t run, const JobUpdate& update) {
    // Reports of a cancelled job would otherwise refill the detail line that `cancel` cleared.
    if (task_ != run)
        return;
    assign(stage_, update.stage);
    assign(detail_, update.detail);
    assign(progress_, update.progress);
}

void AppState::jobSucceeded(uint64_t run, const JobResult& result) {
    if (task_ != run)
        return;
    assign(result_, std::optional<JobResult>(result));
    assign(warnings_, result.warnings);
    assign(phase_, Phase::finished());
}

void AppState::jobFailed(uint64_t run, const std::string& message, bool cancelled) {
    if (task_ != run)
        return;
    assign(phase_, cancelled ? Phase::ready() : Phase::failed(message));
}

void AppState::reap(uint64_t run) {
    // The worker posted this as its very last act, so joining it waits for its return only.
    workers_.remove_if([run](const Worker& worker) { return worker.run == run; });
    if (stoppingRun_ == run) {
        stoppingRun_.reset();
        returnToReady();
    }
    if (workers_.empty() && pendingLaunch_)
        std::exchange(pendingLaunch_, nullptr)();
}

void AppState::cancel() {
    // The job panel stays on its work until the job has really ended: only then is its ffmpeg
    // gone and may another start.
    if (const auto running = stopTask()) {
        stoppingRun_ = running;
        emit changed();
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

void AppState::reset() {
    stopTask();
    stoppingRun_.reset();
    ++lastLoad_;
    assign(phase_, Phase::idle());
    assign(sourceURL_, std::optional<fs::path>());
    assign(info_, std::optional<MediaInfo>());
    assign(selectedTrack_, std::optional<int64_t>());
    assign(outputURL_, std::optional<fs::path>());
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

void AppState::forgetEstimate() {
    ++lastEstimate_;
    estimated_.reset();
    assign(estimate_, std::optional<TokenEstimate>());
}

} // namespace DoravIVA
