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

// The probes and jobs still running are stopped and joined by their `BackgroundWork`; what they
// posted meanwhile is dropped with it.
AppState::~AppState() = default;

void AppState::setSelectedTrack(std::optional<int64_t> index) {
    const Notification notification(*this);
    assign(selectedTrack_, index);
}
void AppState::setOutputPath(std::optional<fs::path> file) {
    const Notification notification(*this);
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
    try {
        status = tools->version();
    } catch (const std::exception&) {
        // The programs are there; only their version line could not be read.
    }
    assign(ffmpegStatus_, std::optional<std::string>(status.empty() ? "ffmpeg encontrado" : status));
}

void AppState::load(const fs::path& file, const Preferences& preferences) {
    const Notification notification(*this);
    // A job still running belongs to the file being replaced; its outcome must not land on this one,
    // nor the probe of a file opened before.
    stopTask();
    stoppingRun_.reset();
    probes_.drop(probe_);
    const auto tools = ffmpeg(preferences);
    const bool subtitleFile = TranslationJob::isSubtitleFile(file);
    if (!tools && !subtitleFile) {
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
    probe_ = probes_.start<MediaInfo>(
        [file, tools, subtitleFile](const std::stop_token& stop) {
            return subtitleFile ? TranslationJob::inspectSubtitleFile(file) : tools->inspect(file, stop);
        },
        [this, subtitleFile,
         planned = preferences.makeJobOptions({}, {}, false)](BackgroundWork::Outcome<MediaInfo> outcome) {
            probed(std::move(outcome), subtitleFile, planned);
        });
}

void AppState::probed(BackgroundWork::Outcome<MediaInfo> outcome, bool subtitleFile,
                      const JobOptions& planned) {
    const Notification notification(*this);
    probe_.reset();
    if (!outcome.value) {
        assign(phase_, Phase::failed(outcome.error));
        return;
    }
    MediaInfo& info = *outcome.value;
    // A subtitle file's one track is the one to translate, whatever language its name states.
    const auto source = subtitleFile ? std::optional(info.tracks.front()) : info.pickSource("eng");
    const bool hasTracks = !info.tracks.empty();
    assign(info_, std::optional<MediaInfo>(std::move(info)));
    assign(selectedTrack_, source ? std::optional<int64_t>(source->index) : std::nullopt);
    assign(outputPath_, std::optional<fs::path>(plannedOutput(planned)));
    assign(phase_, hasTracks ? Phase::ready() : Phase::failed(JobError::noSubtitles().what()));
}

void AppState::start(const Preferences& preferences) {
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

    pendingLaunch_ = [this, job = std::move(job), source = *sourcePath_] { launch(job, source); };
    // Two jobs must never write at once (two ffmpeg on one output): this one waits for the last.
    if (jobs_.idle())
        std::exchange(pendingLaunch_, nullptr)();
}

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
            post([this, message = std::string(error.what()), cancelled = stop.stop_requested()] {
                jobFailed(message, cancelled);
            });
        }
    });
}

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

void AppState::jobFailed(const std::string& message, bool cancelled) {
    const Notification notification(*this);
    assign(phase_, cancelled ? Phase::ready() : Phase::failed(message));
}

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

void AppState::reset() {
    const Notification notification(*this);
    stopTask();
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
}

} // namespace DoravIVA
