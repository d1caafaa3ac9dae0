#pragma once

#include "DoravIVA/Model/BackgroundWork.h"
#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Job/JobResult.h"
#include "TalvoKit/Job/JobStage.h"
#include "TalvoKit/Job/JobUpdate.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"
#include "TalvoKit/Translate/TokenEstimate.h"

#include <QObject>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace DoravIVA {

/// The controller behind the main window: the open file and its probe, the choices for one job,
/// the running job and its live progress, and the ffmpeg status line. Views read its fields,
/// re-read them on `changed()`, and call its six operations. `changed()` is sent once per
/// operation (and once per report of a job) that changed anything, after all its writes.
///
/// Confined to the main thread: every operation and every field write happens there. The probe
/// of an opened file and each job run off it through `BackgroundWork`, each with its own stop;
/// a job's reports and its outcome come back as separate queued calls. A probe replaced by a
/// newer `load` or a `reset`, and a job cancelled by `cancel`, `reset` or a newer `start`, change
/// nothing when they end. Two jobs never run at once: a job started while an earlier one is
/// still ending waits for it. The destructor stops every probe and job still running and waits
/// for each, so no worker outlives the object.
class AppState : public QObject {
    Q_OBJECT

public:
    /// The screen the main window shows. Equality compares the case and, for `failed`, the message.
    struct Phase {
        enum class Kind { idle, inspecting, ready, working, finished, failed };
        Kind kind = Kind::idle;
        /// The text shown to the user; only `failed` has one.
        std::string message;

        static Phase idle() { return {Kind::idle, {}}; }
        static Phase inspecting() { return {Kind::inspecting, {}}; }
        static Phase ready() { return {Kind::ready, {}}; }
        static Phase working() { return {Kind::working, {}}; }
        static Phase finished() { return {Kind::finished, {}}; }
        static Phase failed(std::string message) { return {Kind::failed, std::move(message)}; }

        bool operator==(const Phase&) const = default;
    };

    /// The outside parts a job needs. Each one left empty is the product's own: ffmpeg found on
    /// disk, the engine built from the configuration, the job run as it is.
    struct Dependencies {
        std::function<std::optional<TalvoKit::FFmpeg>(const std::optional<std::filesystem::path>&)>
            locateFFmpeg;
        std::function<std::shared_ptr<const TalvoKit::TranslationBackend>(
            const TalvoKit::EngineConfiguration&)>
            makeEngine;
        std::function<TalvoKit::JobResult(const TalvoKit::TranslationJob&, const std::filesystem::path&,
                                          const TalvoKit::TranslationJob::UpdateHandler&, std::stop_token)>
            runJob;
    };

    explicit AppState(QObject* parent = nullptr);
    explicit AppState(Dependencies dependencies, QObject* parent = nullptr);
    ~AppState() override;
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const Phase& phase() const { return phase_; }
    const std::optional<std::filesystem::path>& sourcePath() const { return sourcePath_; }
    const std::optional<TalvoKit::MediaInfo>& info() const { return info_; }
    const std::optional<int64_t>& selectedTrack() const { return selectedTrack_; }
    const std::optional<std::filesystem::path>& outputPath() const { return outputPath_; }
    bool force() const { return force_; }
    TalvoKit::JobStage stage() const { return stage_; }
    const std::string& detail() const { return detail_; }
    const std::optional<double>& progress() const { return progress_; }
    const std::optional<TalvoKit::JobResult>& result() const { return result_; }
    const std::vector<std::string>& warnings() const { return warnings_; }
    const std::optional<std::string>& ffmpegStatus() const { return ffmpegStatus_; }
    bool ffmpegReady() const { return ffmpegReady_; }
    /// Whether the open file is a subtitle file rather than a video: it needs no ffmpeg, and its
    /// one track stands for the file.
    bool isSubtitleSource() const;
    /// The encoding the open subtitle file is read in, as the user chose it or the file told it;
    /// none for a video, or while the file could not tell it.
    std::optional<std::string> encoding() const;
    /// Whether the «Codificación» choice is offered: the open file is a subtitle file that is
    /// neither UTF-8 nor another Unicode form, its encoding guessed or not told at all.
    bool offersEncodingChoice() const { return offersEncodingChoice_; }
    /// Whether a job task is stored, the one that `cancel` and `reset` stop.
    bool hasTask() const { return task_.has_value() || pendingLaunch_ != nullptr; }
    /// Whether any job thread, current or cancelled, has not ended yet.
    bool hasRunningJobs() const { return !jobs_.idle(); }
    /// Whether any probe thread, current or replaced, has not ended yet.
    bool hasRunningProbes() const { return !probes_.idle(); }
    /// Whether `cancel` asked the job to stop and it has not ended yet (the phase stays `working`).
    bool stopping() const { return stoppingRun_.has_value(); }
    /// What a run with the stored options would send and receive for the open file and the
    /// selected track; none until it is worked out (off the main thread), or when it cannot be.
    const std::optional<TalvoKit::TokenEstimate>& estimate() const { return estimate_; }

    /// The views write these three directly: the track list, the save panel, "Traducir igual".
    /// An output the save panel chose stays until another file is opened.
    void setSelectedTrack(std::optional<int64_t> index);
    void setOutputPath(std::optional<std::filesystem::path> file);
    void setForce(bool force);
    /// Points the output at where the job would write with these preferences (a sidecar, a
    /// stripped subtitle's name), unless the user chose it.
    void planOutput(const Preferences& preferences);

    /// While `ready`, works the estimate out anew on a thread of its own when the file, the
    /// track, the options or the engine changed since the last one; nothing is sent.
    void refreshEstimate(const Preferences& preferences);

    /// Refreshes `ffmpegReady` and `ffmpegStatus`.
    void checkTools(const Preferences& preferences);
    /// The ffmpeg pair to use: in the stored folder when it holds both, else wherever it is found.
    std::optional<TalvoKit::FFmpeg> ffmpeg(const Preferences& preferences) const;
    /// Opens a video or a subtitle file: `inspecting` at once, then, once the probe has run off
    /// the main thread (ffprobe for a video; a subtitle file is read instead), `ready` or
    /// `failed`. A probe still running for an earlier `load` is stopped and its outcome dropped.
    /// Only a video needs ffmpeg.
    void load(const std::filesystem::path& file, const Preferences& preferences);
    /// Opens the open subtitle file again read in `name` (the «Codificación» choice), as `load`
    /// does; its job reads it so too.
    void setEncoding(const std::string& name, const Preferences& preferences);
    /// Starts a job on the open file; nothing happens without a file, or for a video without
    /// ffmpeg. While an earlier job is still ending, the new one is `working` at once and starts
    /// once it has ended.
    /// `overwrite` lets the job replace a file already at the output's name (see
    /// `outputToReplace`).
    void start(const Preferences& preferences, bool overwrite = false);
    /// The file a start with these preferences would replace, for the window to ask about first;
    /// none when nothing is at the output's name, or when the save panel chose that name (and
    /// asked there).
    std::optional<std::filesystem::path> outputToReplace(const Preferences& preferences);
    /// Stops the running job and returns to `ready` with the same file and options once it has
    /// ended (its ffmpeg ended, its half-written output removed).
    void cancel();
    /// Stops any probe or job and forgets the file; it also cancels the probe of `inspecting`.
    void reset();

signals:
    void changed();

private:
    /// Gathers the field writes of one operation into one `changed()`, sent when the outermost
    /// operation ends (operations call one another).
    class Notification {
    public:
        explicit Notification(AppState& state) : state_(state) { ++state_.operationDepth_; }
        ~Notification() {
            if (--state_.operationDepth_ == 0 && std::exchange(state_.fieldsChanged_, false))
                emit state_.changed();
        }
        Notification(const Notification&) = delete;
        Notification& operator=(const Notification&) = delete;

    private:
        AppState& state_;
    };

    std::optional<TalvoKit::FFmpeg> locate(const std::optional<std::filesystem::path>& directory) const;
    /// What the probe of one file found: its listing, or the message of its failure and whether
    /// that failure was an encoding the file could not tell.
    struct Probed {
        std::optional<TalvoKit::MediaInfo> info;
        std::string failure;
        bool unknownEncoding = false;
    };
    void open(const std::filesystem::path& file, const Preferences& preferences,
              std::optional<std::string> encoding);
    void probed(Probed outcome, bool subtitleFile, const TalvoKit::JobOptions& planned);
    /// Where a job with `options` writes for the open file and the selected track.
    std::filesystem::path plannedOutput(const TalvoKit::JobOptions& options) const;
    void launch(const TalvoKit::TranslationJob& job, const std::filesystem::path& source);
    /// Stops the stored task; returns the run number when its thread is still running.
    std::optional<uint64_t> stopTask();
    void returnToReady();
    void applyUpdate(const TalvoKit::JobUpdate& update);
    void jobSucceeded(const TalvoKit::JobResult& result);
    void jobFailed(const std::string& message, bool cancelled);
    void reap(uint64_t run);
    /// Drops the estimate and stops any still being worked out.
    void forgetEstimate();
    /// Writes a field and marks the operation as one that changed something.
    template <typename T> void assign(T& field, T value) {
        if (field == value)
            return;
        field = std::move(value);
        fieldsChanged_ = true;
    }

    Dependencies dependencies_;

    Phase phase_;
    std::optional<std::filesystem::path> sourcePath_;
    std::optional<TalvoKit::MediaInfo> info_;
    std::optional<int64_t> selectedTrack_;
    std::optional<std::filesystem::path> outputPath_;
    /// Whether `outputPath_` came from the save panel rather than from the plan.
    bool outputChosen_ = false;
    bool force_ = false;
    /// The encoding the user chose for the open subtitle file.
    std::optional<std::string> encoding_;
    bool offersEncodingChoice_ = false;
    TalvoKit::JobStage stage_ = TalvoKit::JobStage::analyzing;
    std::string detail_;
    std::optional<double> progress_;
    std::optional<TalvoKit::JobResult> result_;
    std::vector<std::string> warnings_;
    std::optional<std::string> ffmpegStatus_;
    bool ffmpegReady_ = false;
    /// The run of the job task that `cancel` and `reset` stop. Every other run has been stopped,
    /// so its reports and outcome are dropped.
    std::optional<uint64_t> task_;
    /// The run of the probe whose outcome `load` waits for.
    std::optional<uint64_t> probe_;
    /// The job that `start` made while an earlier one was still ending.
    std::function<void()> pendingLaunch_;
    /// The run that `cancel` stopped, until its thread has ended.
    std::optional<uint64_t> stoppingRun_;
    int operationDepth_ = 0;
    bool fieldsChanged_ = false;

    std::optional<TalvoKit::TokenEstimate> estimate_;
    /// What the last estimate was asked for: the file, the options and the engine's summary.
    std::optional<std::tuple<std::filesystem::path, TalvoKit::JobOptions, std::string>> estimated_;
    /// The run working out the estimate that `estimate_` waits for.
    std::optional<uint64_t> estimating_;

    // Last, so that their threads are stopped and joined before any field they report to goes.
    BackgroundWork probes_;
    BackgroundWork estimates_;
    BackgroundWork jobs_{[this](uint64_t run) { reap(run); }};
};

} // namespace DoravIVA
