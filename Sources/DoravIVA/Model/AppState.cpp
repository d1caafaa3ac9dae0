#include "DoravIVA/Model/AppState.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/PlatformWords.h"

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
void AppState::setOutputPath(std::optional<fs::path> file) {
    outputChosen_ = file.has_value();
    assign(outputPath_, std::move(file));
}

bool AppState::isSubtitleSource() const {
    return sourcePath_ && TranslationJob::isSubtitleFile(*sourcePath_);
}

fs::path AppState::plannedOutput(const JobOptions& options) const {
    std::string extension = ".srt";
    if (info_)
        for (const auto& track : info_->tracks)
            if (track.index == selectedTrack_)
                extension = track.preferredExtension();
    return TranslationJob::plannedOutputPath(*sourcePath_, extension, options);
}

void AppState::planOutput(const Preferences& preferences) {
    if (outputChosen_ || !sourcePath_ || !info_)
        return;
    assign(outputPath_,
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

void AppState::load(const fs::path& file, const Preferences& preferences) {
    // A job still running belongs to the file being replaced; its outcome must not land on this one.
    stopTask();
    stoppingRun_.reset();
    const uint64_t load = ++lastLoad_;
    const auto tools = ffmpeg(preferences);
    if (!tools && !TranslationJob::isSubtitleFile(file)) {
        checkTools(preferences);
        assign(phase_, Phase::failed(ffmpegStatus_.value_or("Falta ffmpeg.")));
        return;
    }
    assign(sourcePath_, std::optional<fs::path>(file));
    assign(result_, std::optional<JobResult>());
    assign(warnings_, std::vector<std::string>());
    assign(force_, false);
    outputChosen_ = false;
    assign(phase_, Phase::inspecting());
    // The probe runs from the event loop, so that observers see `inspecting` before it blocks.
    QMetaObject::invokeMethod(
        this,
        [this, load, file, tools, planned = preferences.makeJobOptions({}, {}, false)] {
            probe(load, file, tools, planned);
        },
        Qt::QueuedConnection);
}

void AppState::probe(uint64_t load, const fs::path& file, const std::optional<FFmpeg>& tools,
                     const JobOptions& planned) {
    if (load != lastLoad_)
        return; // a later load or a reset took over
    const bool subtitleFile = TranslationJob::isSubtitleFile(file);
    MediaInfo info;
    try {
        info = subtitleFile ? TranslationJob::inspectSubtitleFile(file) : tools->inspect(file);
    } catch (const std::exception& error) {
        assign(phase_, Phase::failed(error.what()));
        return;
    }
    // A subtitle file's one track is the one to translate, whatever language its name states.
    const auto source = subtitleFile ? std::optional(info.tracks.front()) : info.pickSource("eng");
    const bool hasTracks = !info.tracks.empty();
    assign(info_, std::optional<MediaInfo>(std::move(info)));
    assign(selectedTrack_, source ? std::optional<int64_t>(source->index) : std::nullopt);
    assign(outputPath_, std::optional<fs::path>(plannedOutput(planned)));
    assign(phase_, hasTracks ? Phase::ready() : Phase::failed(JobError::noSubtitles().what()));
}

void AppState::start(const Preferences& preferences) {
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
    try {
        const EngineConfiguration configuration = preferences.engineConfiguration();
        backend =
            dependencies_.makeEngine ? dependencies_.makeEngine(configuration) : configuration.makeBackend();
    } catch (const std::exception& error) {
        assign(phase_, Phase::failed(error.what()));
        return;
    }
    JobOptions options = preferences.makeJobOptions(outputPath_, selectedTrack_, force_);
    TranslationJob job(tools.value_or(FFmpeg{}), std::move(backend), std::move(options),
                       Preferences::cacheDirectory());

    assign(phase_, Phase::working());
    assign(stage_, JobStage::analyzing);
    assign(detail_, std::string());
    assign(progress_, std::optional<double>());
    assign(warnings_, std::vector<std::string>());

    const uint64_t run = ++lastRun_;
    task_ = run;
    pendingLaunch_ = [this, run, job = std::move(job), source = *sourcePath_] { launch(run, job, source); };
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
                finish([this, run, message = std::string(error.what()), cancelled = stop.stop_requested()] {
                    jobFailed(run, message, cancelled);
                });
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
}

} // namespace DoravIVA
