/*
 * Exercises AppState without a window: opening a file, choosing a track and an output, running a
 * job, and stopping it at awkward moments. Probes and jobs run on other threads and their results
 * arrive through the event loop, so the tests use waits that keep it turning, then compare phases
 * as text. Replaceable dependencies supply the ffmpeg lookup, the engine or the whole job where a
 * test must hold something back. The usual order is load, wait for ready, start, wait for the
 * outcome. After a stop, the tests also wait for the worker to end and check the state again,
 * since a late result could still overwrite it.
 */
#include "DoravIVA/Model/AppState.h"
#include "DoravIVA/Model/Preferences.h"
#include "Support/HeldFFprobe.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "Support/UntilStopped.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include <QtTest>
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using Kind = AppState::Phase::Kind;

namespace {

/// Generous: these waits end as soon as the condition holds; the limit only catches a hang.
constexpr int patience = 120000;

// Turns a phase into text, so that a failed comparison shows which phase was met. For a failure
// the message is added, which lets a test check the phase and its reason in one comparison.
QString describe(const AppState::Phase& phase) {
    switch (phase.kind) {
    case Kind::idle:
        return "idle";
    case Kind::inspecting:
        return "inspecting";
    case Kind::ready:
        return "ready";
    case Kind::working:
        return "working";
    case Kind::finished:
        return "finished";
    case Kind::failed:
        return "failed: " + QString::fromStdString(phase.message);
    }
    // Reached only by a value outside the cases above; it gives an empty text, which equals none
    // of the expected ones.
    return {};
}

/// An engine that, like a real one waiting on its server, blocks in its start-up check until the
/// job is stopped and then ends with a cancellation.
class StalledEngine : public TranslationBackend {
public:
    std::string label() const override { return "Motor detenido"; }
    // Hands the request to the echo engine, which keeps this a complete backend. The tests stop
    // their job earlier, while it is still in the start-up check.
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        return EchoBackend().complete(system, prompt, std::move(stop));
    }
    void preflight(std::stop_token stop) const override {
        // Set before blocking, so that a test which sees it knows the job is inside the engine and
        // can be stopped there.
        entered = true;
        TalvoKit::Testing::blockUntilStopped(stop);
    }

    // Written on the job's thread and read on the test's, hence atomic; mutable because the
    // start-up check is a const method.
    mutable std::atomic<bool> entered = false;
};

/// Holds a finished job back until the test opens it, so that its outcome arrives late.
class Gate {
public:
    // Marks the arrival under the lock, then sleeps until the gate is open. The condition is
    // tested before sleeping, so a gate opened earlier lets the job straight through, and a
    // wake-up without cause puts it back to sleep.
    void wait() {
        std::unique_lock lock(mutex_);
        waiting_ = true;
        opened_.wait(lock, [this] { return open_; });
    }
    // The flag changes under the lock, so that a waiter cannot miss it between its test and its
    // sleep. The lock is released before the notice, so the woken thread can take it at once. A
    // gate once opened stays open.
    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        opened_.notify_all();
    }
    // Tells the test that the job has done its work and now stands at the gate.
    bool waiting() {
        const std::lock_guard lock(mutex_);
        return waiting_;
    }

private:
    // Guards both flags below, which the job's thread and the test's thread share.
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    bool waiting_ = false;
};

} // namespace

// Keeps one folder of sample files for all tests. They share it, so a test that adds a file under
// a name init does not clear removes it again at its end.
class AppStateTests : public QObject {
    Q_OBJECT

public:
    explicit AppStateTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void initTestCase() {
        // Checked first, because init clears the settings before each test: they must be the ones
        // in the sandbox, not those of the person running the tests.
        QVERIFY(Preferences().fileName().startsWith(sandbox_));
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo::englishMovie(media_ / "movie.mkv"));
        // A video without any subtitle track, for the load that succeeds in probing and still has
        // nothing to translate.
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo().write(media_ / "bare.mkv"));
        // Plain text under a video's extension, so that ffprobe itself fails on it.
        Files::write(media_ / "notes.mkv", "not a video");
        // The same video under a second name. The held ffprobe is told to hold this name, so that
        // movie.mkv can be probed in the meantime.
        fs::copy_file(media_ / "movie.mkv", media_ / "slow.mkv");
    }

    void init() {
        DoravIVA::Testing::Sandbox::clearSettings();
        Preferences preferences;
        preferences.setProvider(Provider::echo());
        // Removes translated files left by earlier tests, such as movie.es.mkv. The sidecar test
        // asserts that this file does not exist, and would fail if the output of the echo run were
        // still there.
        for (const auto& entry : fs::directory_iterator(media_))
            if (entry.path().string().find(".es.") != std::string::npos)
                fs::remove(entry.path());
    }

    // Fixes what a new state reports before anything is called. The stage already has a value,
    // analyzing, even though no job runs; the phase is what tells that it is idle.
    void startsIdleWithEveryInitialValue() {
        const AppState state;
        QCOMPARE(describe(state.phase()), "idle");
        QVERIFY(!state.sourcePath() && !state.info() && !state.selectedTrack() && !state.outputPath());
        QVERIFY(!state.force());
        QVERIFY(state.stage() == JobStage::analyzing);
        QVERIFY(state.detail().empty() && !state.progress() && !state.result() && state.warnings().empty());
        QVERIFY(!state.ffmpegStatus() && !state.ffmpegReady() && !state.hasTask());
    }

    // Needs no wait: the check has its answer by the time it returns.
    void checkToolsReportsTheVersionLine() {
        const Preferences preferences;
        AppState state;
        state.checkTools(preferences);
        QVERIFY(state.ffmpegReady());
        QVERIFY2(state.ffmpegStatus()->starts_with("ffmpeg version"), state.ffmpegStatus()->c_str());
    }

    void loadInspectsThenPreselectsTheEnglishTrackAndProposesTheOutput() {
        const Preferences preferences;
        AppState state;
        // Set beforehand to show that opening a file clears it: a confirmation given for one file
        // must not carry over to the next.
        state.setForce(true);
        state.load(media_ / "movie.mkv", preferences);
        // The phase changes before load returns, while the track information stays empty until the
        // probe has answered.
        QCOMPARE(describe(state.phase()), "inspecting");
        QCOMPARE(state.sourcePath(), media_ / "movie.mkv");
        QVERIFY(!state.force());
        QVERIFY(!state.info());

        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "ready", patience);
        QCOMPARE(state.info()->tracks.size(), 1U);
        QCOMPARE(state.info()->tracks[0].language, "eng");
        QCOMPARE(state.selectedTrack(), state.info()->tracks[0].index);
        // The language code goes in front of the extension: movie.mkv gives movie.es.mkv, in the
        // same folder.
        QCOMPARE(state.outputPath(), media_ / "movie.es.mkv");
    }

    void echoRunGoesFromReadyThroughWorkingToFinished() {
        const Preferences preferences;
        AppState state;
        load(state, preferences, "movie.mkv");
        // Stages in the order met. A stage is added only when it differs from the last, so many
        // reports from one stage leave a single entry.
        std::vector<JobStage> stages;
        connect(&state, &AppState::changed, this, [&] {
            if (stages.empty() || stages.back() != state.stage())
                stages.push_back(state.stage());
        });

        state.start(preferences);
        QCOMPARE(describe(state.phase()), "working");
        QVERIFY(state.hasTask());
        // Starting clears what an earlier run may have left, before the first report comes in.
        QVERIFY(state.detail().empty() && !state.progress() && state.warnings().empty());

        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "finished", patience);
        QVERIFY(state.result());
        QCOMPARE(state.result()->outputPath, media_ / "movie.es.mkv");
        QVERIFY(fs::exists(media_ / "movie.es.mkv"));
        // The English track of the source and the new Spanish one.
        QCOMPARE(state.result()->finalTracks.size(), 2U);
        QCOMPARE(state.warnings(), state.result()->warnings);
        QVERIFY(state.stage() == JobStage::done);
        QCOMPARE(state.progress(), 1.0);
        QVERIFY(stages.size() >= 3);
        QVERIFY(stages.back() == JobStage::done);
        QVERIFY(state.hasTask()); // the handle is kept after the run
        // Waited for separately: the phase speaks of the outcome, this of the worker that produced
        // it.
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningJobs(), patience);
    }

    // Counts the change signals. A missing one would leave the window showing old values, and an
    // extra one would mean needless redrawing.
    void eachOperationAndEachReportNotifiesOnce() {
        const Preferences preferences;
        AppState state({.runJob = [](const TranslationJob&, const fs::path&,
                                     const TranslationJob::UpdateHandler& onUpdate, std::stop_token) {
            // Sends its reports without a pause, so that merging or dropping any of them would
            // show in the count.
            for (int i = 1; i <= 100; ++i)
                onUpdate(
                    {.stage = JobStage::translating, .detail = std::to_string(i), .progress = i / 100.0});
            return JobResult{};
        }});
        int notifications = 0;
        connect(&state, &AppState::changed, this, [&notifications] { ++notifications; });
        state.load(media_ / "movie.mkv", preferences);
        QCOMPARE(notifications, 1);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "ready", patience);
        // One signal when the inspection begins and one when the probe's answer is in.
        QCOMPARE(notifications, 2);

        notifications = 0;
        state.start(preferences);
        QCOMPARE(notifications, 1);
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningJobs(), patience);
        QCOMPARE(describe(state.phase()), "finished");
        QCOMPARE(notifications, 1 + 100 + 1); // the start, each report, the outcome
        // The last report is the one left standing, so they were also applied in order.
        QCOMPARE(state.detail(), "100");

        notifications = 0;
        state.setForce(false); // unchanged: nothing to tell
        state.reset();
        // The single signal comes from the reset. Setting a switch to the value it already has
        // does not count as a change.
        QCOMPARE(notifications, 1);
    }

    // Opens a second file while the first is held in ffprobe. The second must become ready without
    // waiting for the first, and the end of the first must not touch it.
    void probingRunsOffTheMainThreadAndASecondOpenReplacesIt() {
        const Preferences preferences;
        // Declared before the state, whose lookup refers to it: locals are destroyed in reverse
        // order, so the state goes first.
        const TalvoKit::Testing::HeldFFprobe probe(media_ / "held", "slow.mkv");
        AppState state({.locateFFmpeg = [&probe](const auto&) { return std::optional(probe.tools()); }});
        state.load(media_ / "slow.mkv", preferences);
        // The held ffprobe is reached while this thread goes on turning its event loop.
        QTRY_VERIFY_WITH_TIMEOUT(probe.entered(), patience);
        QCOMPARE(describe(state.phase()), "inspecting");
        QVERIFY(state.hasRunningProbes());

        // Opened with no cancel or reset in between: load itself has to stop the probe that is
        // still running.
        state.load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "ready", patience);
        QCOMPARE(state.sourcePath(), media_ / "movie.mkv");
        QCOMPARE(state.info()->path, media_ / "movie.mkv");
        // The first probe was stopped: its ffprobe is ended without ever passing the gate.
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningProbes(), patience);
        // Checked again once the first probe is gone, since its end is the moment at which it
        // could have replaced the file or reported a failure.
        QCOMPARE(describe(state.phase()), "ready");
        QCOMPARE(state.sourcePath(), media_ / "movie.mkv");
    }

    void aResetWhileProbingStopsTheProbe() {
        const Preferences preferences;
        const TalvoKit::Testing::HeldFFprobe probe(media_ / "held", "slow.mkv");
        AppState state({.locateFFmpeg = [&probe](const auto&) { return std::optional(probe.tools()); }});
        state.load(media_ / "slow.mkv", preferences);
        QTRY_VERIFY_WITH_TIMEOUT(probe.entered(), patience);
        // The phase is idle at once, without waiting for the probe. It is compared again after the
        // probe has ended, in case its cancellation were reported as a failure.
        state.reset();
        QCOMPARE(describe(state.phase()), "idle");
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningProbes(), patience);
        QCOMPARE(describe(state.phase()), "idle");
        QVERIFY(!state.sourcePath() && !state.info());
    }

    void cancelWhileWorkingReturnsToReadyWithTheSameFile() {
        const Preferences preferences;
        // Shared with the lambda that supplies it, so that the test can watch the very engine the
        // job is using.
        const auto engine = std::make_shared<StalledEngine>();
        AppState state({.makeEngine = [engine](const EngineConfiguration&) { return engine; }});
        load(state, preferences, "movie.mkv");
        const auto info = state.info();
        const auto output = state.outputPath();

        state.start(preferences);
        QTRY_VERIFY_WITH_TIMEOUT(engine->entered, patience);
        // A wait of its own: the engine sets its flag directly from the job's thread, but the
        // stage travels through the event loop and may arrive later.
        QTRY_VERIFY_WITH_TIMEOUT(state.stage() == JobStage::checking, patience);
        QVERIFY(!state.detail().empty());
        // Cancelling only asks the job to stop. The task handle is dropped at once, while the
        // phase turns to ready when the worker has ended.
        state.cancel();
        // Still working until the job has really ended, so that nothing can start beside it.
        QVERIFY(!state.hasTask());
        QVERIFY(state.stopping());
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningJobs(), patience);
        QCOMPARE(describe(state.phase()), "ready");
        QVERIFY(!state.stopping());
        QVERIFY(state.detail().empty() && !state.progress());
        // The stage stays where the job was stopped; detail and progress are the parts that get
        // cleared.
        QVERIFY(state.stage() == JobStage::checking);
        QCOMPARE(state.sourcePath(), media_ / "movie.mkv");
        // The earlier probe is kept, so the file can be started again without being inspected a
        // second time.
        QCOMPARE(state.info(), info);
        QCOMPARE(state.outputPath(), output);
        QVERIFY(!state.result());
    }

    // Two ways to stop, each with a late result and a late error. A cancel must end in ready and a
    // reset in idle, whatever the job brings afterwards.
    void aStoppedJobsLateOutcomeChangesNothing_data() {
        QTest::addColumn<bool>("byReset");
        QTest::addColumn<bool>("lateError");
        QTest::addColumn<QString>("expected");
        QTest::newRow("cancel, late result") << false << false << "ready";
        QTest::newRow("cancel, late error") << false << true << "ready";
        QTest::newRow("reset, late result") << true << false << "idle";
        QTest::newRow("reset, late error") << true << true << "idle";
    }
    void aStoppedJobsLateOutcomeChangesNothing() {
        QFETCH(bool, byReset);
        QFETCH(bool, lateError);
        QFETCH(QString, expected);
        const Preferences preferences;
        // Shared with the job's lambda, so the gate exists for as long as either side may use it.
        const auto gate = std::make_shared<Gate>();
        // The real job runs to its end; only its outcome is held back until after the stop.
        AppState state({.runJob = [gate, lateError](const TranslationJob& job, const fs::path& source,
                                                    const TranslationJob::UpdateHandler& onUpdate,
                                                    std::stop_token stop) {
            // Comes back with a complete result, since nothing has asked it to stop yet. The wait
            // after it turns this into an outcome that arrives too late.
            JobResult result = job.run(source, onUpdate, std::move(stop));
            gate->wait();
            if (lateError)
                throw std::runtime_error("Falla tardía");
            return result;
        }});
        load(state, preferences, "movie.mkv");
        state.start(preferences);
        QTRY_VERIFY_WITH_TIMEOUT(gate->waiting(), patience);
        QCoreApplication::processEvents(); // deliver the reports of the run before stopping it
        // The stop comes while the job stands at the gate. Opening the gate first would let the
        // outcome arrive in time and the test would prove nothing.
        byReset ? state.reset() : state.cancel();
        gate->open();

        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningJobs(), patience);
        QCOMPARE(describe(state.phase()), expected);
        QVERIFY(!state.result());
        QVERIFY(state.warnings().empty());
        QVERIFY(state.detail().empty() && !state.progress());
        // The file is what separates the two: a cancel keeps it for another try, a reset forgets
        // it.
        QCOMPARE(state.sourcePath().has_value(), !byReset);
    }

    void aJobStartedWhileTheLastIsEndingWaitsForIt() {
        // A stopped job takes a moment to end its ffmpeg; a second press of the start button must
        // not run a second one beside it on the same output.
        const Preferences preferences;
        // Jobs alive at this moment; below it the highest number seen at once and the total of
        // jobs begun. They are declared before the state, so they outlive the job that refers to
        // them.
        std::atomic<int> running = 0;
        std::atomic<int> most = 0;
        std::atomic<int> runs = 0;
        AppState state(
            {.runJob = [&](const TranslationJob&, const fs::path&, const TranslationJob::UpdateHandler&,
                           std::stop_token stop) -> JobResult {
                // Counts the job in and keeps the peak. One after the other, both jobs see 1 here;
                // side by side, the second would see 2 and leave that as the peak.
                most = std::max(most.load(), ++running);
                ++runs;
                try {
                    TalvoKit::Testing::blockUntilStopped(stop);
                } catch (...) {
                    // Keeps the stopped job alive for a moment, so that the second start falls
                    // while it is still ending. The job is counted out only after this delay.
                    std::this_thread::sleep_for(std::chrono::milliseconds(300)); // ending the child
                    --running;
                    // Passed on, so that the state learns of the cancellation as it would from a
                    // real job.
                    throw;
                }
            }});
        load(state, preferences, "movie.mkv");
        state.start(preferences);
        QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 1, patience);
        state.cancel();
        QCOMPARE(describe(state.phase()), "working");
        // Accepted but held back: the phase stays at working, and the second job begins when the
        // first is gone.
        state.start(preferences); // the stopped job is still ending
        QCOMPARE(describe(state.phase()), "working");
        // A new start replaces the pending stop, so the state no longer presents itself as
        // stopping.
        QVERIFY(!state.stopping());
        QTRY_COMPARE_WITH_TIMEOUT(runs.load(), 2, patience);
        QCOMPARE(most.load(), 1);
        state.cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningJobs(), patience);
        QCOMPARE(describe(state.phase()), "ready");
        // Cancelling the second job leaves no further start waiting: the total is still two.
        QCOMPARE(runs.load(), 2);
    }

    void resetDuringAJobForgetsTheFile() {
        const Preferences preferences;
        const auto engine = std::make_shared<StalledEngine>();
        AppState state({.makeEngine = [engine](const EngineConfiguration&) { return engine; }});
        load(state, preferences, "movie.mkv");
        // Set after the load, which would have cleared it, so that the reset has something to
        // undo.
        state.setForce(true);
        state.start(preferences);
        QTRY_VERIFY_WITH_TIMEOUT(engine->entered, patience);
        state.reset();
        QCOMPARE(describe(state.phase()), "idle");
        QVERIFY(!state.sourcePath() && !state.info() && !state.selectedTrack() && !state.outputPath());
        QVERIFY(!state.result() && state.warnings().empty() && !state.progress() && state.detail().empty());
        QVERIFY(!state.force() && !state.hasTask());
        QVERIFY(state.ffmpegStatus() || !state.ffmpegReady()); // left as they were
        QTRY_VERIFY_WITH_TIMEOUT(!state.hasRunningJobs(), patience);
        QCOMPARE(describe(state.phase()), "idle");
    }

    // Closing the window during a job must not leave a thread working for a state that no longer
    // exists.
    void destroyingTheStateStopsAndWaitsForItsJob() {
        const Preferences preferences;
        const auto engine = std::make_shared<StalledEngine>();
        // On the heap, so that the test decides when it is destroyed and can look at the engine
        // afterwards.
        auto state = std::make_unique<AppState>(
            AppState::Dependencies{.makeEngine = [engine](const EngineConfiguration&) { return engine; }});
        load(*state, preferences, "movie.mkv");
        state->start(preferences);
        QTRY_VERIFY_WITH_TIMEOUT(engine->entered, patience);
        // This is the pointer's own reset, which destroys the state, not the state's method of the
        // same name.
        state.reset(); // returns only once the worker has ended
        // The copies held by the state's dependencies and by the job are gone and the test's own
        // is left. A higher count would mean that something still holds the engine.
        QCOMPARE(engine.use_count(), 1L);
        QCoreApplication::processEvents(); // nothing queued for the destroyed state may run
    }

    void missingFFmpegFailsTheLoadWithItsStatus() {
        Preferences preferences;
        // Read by the lookup at each call, so the test can make ffmpeg appear and vanish while the
        // state lives.
        bool present = false;
        AppState state({.locateFFmpeg = [&present](const std::optional<fs::path>& folder) {
            return present ? FFmpeg::locate(folder) : std::nullopt;
        }});
        state.load(media_ / "movie.mkv", preferences);
        const QString message =
            "failed: " + QString::fromStdString(TalvoKit::PlatformWords::ffmpegNotFound());
        // Compared without a wait: the lookup comes before any probing, so the load has failed by
        // the time it returns.
        QCOMPARE(describe(state.phase()), message);
        QVERIFY(!state.ffmpegReady());
        // No file is taken on in this case, unlike a failed probe, which keeps the path.
        QVERIFY(!state.sourcePath());

        // Found again: the file opens. Gone once more: start does nothing at all.
        present = true;
        load(state, preferences, "movie.mkv");
        present = false;
        state.start(preferences);
        QCOMPARE(describe(state.phase()), "ready");
        QVERIFY(!state.hasTask() && !state.hasRunningJobs());
    }

    // A subtitle file needs neither probing nor muxing, so a lookup that finds no ffmpeg must not
    // stand in its way.
    void aSubtitleFileOpensAndTranslatesWithoutFFmpeg() {
        const Preferences preferences;
        AppState state(
            {.locateFFmpeg = [](const std::optional<fs::path>&) { return std::optional<FFmpeg>(); }});
        // The name says French and the text is English. The language comes from the name, and the
        // track is chosen all the same because it is the only one.
        Files::write(media_ / "Show.fre.srt", Files::readAll(media_ / "english.srt"));
        load(state, preferences, "Show.fre.srt");
        QVERIFY(state.isSubtitleSource());
        QCOMPARE(state.info()->tracks.size(), 1U);
        // For a subtitle file this is the number of its subtitles, known from reading it.
        QCOMPARE(state.info()->tracks[0].frameCount, std::optional<int64_t>(2));
        QCOMPARE(state.selectedTrack(), std::optional<int64_t>(0)); // chosen though the name says French
        // The language code in the name is replaced, not added to: Show.fre.srt gives Show.es.srt.
        QCOMPARE(state.outputPath(), media_ / "Show.es.srt");

        state.start(preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "finished", patience);
        QCOMPARE(state.result()->outputPath, media_ / "Show.es.srt");
        // The echo engine returns the text with "[ES]" in front, which shows that the line went
        // through it and into the file.
        QVERIFY(Files::readAll(media_ / "Show.es.srt").find("[ES] Hello there.") != std::string::npos);
        // Removed by hand, since init clears only names with ".es." in them.
        fs::remove(media_ / "Show.fre.srt");
    }

    void theOutputFollowsTheSidecarPreferenceUntilTheUserChoosesOne() {
        Preferences preferences;
        AppState state;
        load(state, preferences, "movie.mkv");
        QCOMPARE(state.outputPath(), media_ / "movie.es.mkv");
        preferences.setSidecar(true);
        // A changed preference reaches the proposed path when the plan is made again: the sidecar
        // setting turns movie.es.mkv into movie.es.srt.
        state.planOutput(preferences);
        QCOMPARE(state.outputPath(), media_ / "movie.es.srt");
        state.setOutputPath(media_ / "chosen.srt");
        preferences.setSidecar(false);
        // Planning again would propose the video name, but a path chosen by the user takes
        // precedence until another file is opened.
        state.planOutput(preferences);
        QCOMPARE(state.outputPath(), media_ / "chosen.srt");

        // A file opened afterwards starts from the plan again, and a sidecar switched on before
        // the start without a refresh of the plan still lands beside the video.
        load(state, preferences, "movie.mkv");
        QCOMPARE(state.outputPath(), media_ / "movie.es.mkv");
        preferences.setSidecar(true);
        // No new plan is made in between, so the path is still the video's. Starting has to work
        // it out again from the preferences.
        state.start(preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "finished", patience);
        QCOMPARE(state.result()->outputPath, media_ / "movie.es.srt");
        QVERIFY(!fs::exists(media_ / "movie.es.mkv"));
    }

    void theEncodingIsOfferedOnlyForAFileThatIsNotUTF8AndTheChoiceReadsIt() {
        const Preferences preferences;
        AppState state;
        load(state, preferences, "english.srt");
        QVERIFY(!state.offersEncodingChoice());
        // Plain ASCII text is valid UTF-8 as well, so there is nothing to choose.
        QCOMPARE(state.encoding(), std::optional<std::string>("UTF-8"));

        // Too little text for the encoding to be told: the choice is offered on the failure.
        Files::write(media_ / "Short.srt", "1\n00:00:01,000 --> 00:00:02,000\n\xE9\xE8\n");
        state.load(media_ / "Short.srt", preferences);
        QTRY_VERIFY_WITH_TIMEOUT(state.phase().kind == Kind::failed, patience);
        QVERIFY(state.phase().message.find("No pude reconocer la codificación") != std::string::npos);
        QVERIFY(state.offersEncodingChoice());
        // The encoding stays empty after a failed recognition: no guess is kept.
        QCOMPARE(state.encoding(), std::nullopt);

        // Reads the file again by itself, with no second load, and takes the state from failed to
        // ready.
        state.setEncoding("windows-1252", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "ready", patience);
        // Still offered after a successful reading, so that a wrong choice which happens to decode
        // can be changed.
        QVERIFY(state.offersEncodingChoice());
        QCOMPARE(state.encoding(), std::optional<std::string>("windows-1252"));
        state.start(preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "finished", patience);
        // In windows-1252 the two bytes E9 and E8 are é and è. Finding them in UTF-8 in the output
        // shows that the choice was used for reading and the result was converted.
        QVERIFY(Files::readAll(media_ / "Short.es.srt").find("[ES] éè") != std::string::npos);

        // A name no converter knows fails the load, and the choice stays offered to mend it.
        state.setEncoding("klingon", preferences);
        QTRY_VERIFY_WITH_TIMEOUT(state.phase().kind == Kind::failed, patience);
        QVERIFY(state.offersEncodingChoice());
        fs::remove(media_ / "Short.srt");
        fs::remove(media_ / "Short.es.srt");
    }

    void aBrokenSubtitleFileFailsTheLoadWithItsReason() {
        const Preferences preferences;
        AppState state;
        // Nothing to parse at all, which must give a reason the user can read and not a ready
        // phase without subtitles.
        Files::write(media_ / "empty.srt", "");
        state.load(media_ / "empty.srt", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()),
                                  "failed: El archivo está vacío: no tiene subtítulos que traducir.",
                                  patience);
        fs::remove(media_ / "empty.srt");
    }

    void theStoredFFmpegFolderIsAskedFirst() {
        Preferences preferences;
        // One entry for each lookup, with an empty one where no folder was passed on.
        std::vector<std::optional<fs::path>> asked;
        AppState state({.locateFFmpeg = [&asked](const std::optional<fs::path>& folder) {
            asked.push_back(folder);
            return FFmpeg::locate(folder);
        }});
        state.checkTools(preferences);
        preferences.setFfmpegDirectory("/opt/ffmpeg/bin");
        state.checkTools(preferences);
        // One lookup per check. The second uses the new preference without a new state, so the
        // folder is read each time.
        QCOMPARE(asked.size(), 2U);
        QVERIFY(!asked[0]);
        QCOMPARE(asked[1], fs::path("/opt/ffmpeg/bin"));
        QVERIFY(state.ffmpegReady()); // not there, so found on the search path instead
    }

    // The probe succeeds and finds no subtitle track, so the information is there with an empty
    // list and the phase is failed.
    void aVideoWithoutSubtitlesFailsAndKeepsItsAddress() {
        const Preferences preferences;
        AppState state;
        state.load(media_ / "bare.mkv", preferences);
        QTRY_VERIFY_WITH_TIMEOUT(state.phase().kind == Kind::failed, patience);
        QCOMPARE(describe(state.phase()), "failed: " + QString(JobError::noSubtitles().what()));
        QCOMPARE(state.sourcePath(), media_ / "bare.mkv");
        QVERIFY(state.info() && state.info()->tracks.empty());
    }

    void aFailedProbeKeepsThePreviousProbe() {
        const Preferences preferences;
        AppState state;
        load(state, preferences, "movie.mkv");
        const auto info = state.info();
        state.load(media_ / "notes.mkv", preferences);
        QTRY_VERIFY_WITH_TIMEOUT(state.phase().kind == Kind::failed, patience);
        QVERIFY(state.phase().message.find("ffprobe") != std::string::npos);
        // The information still describes movie.mkv while the path below already names notes.mkv.
        // In a failed phase the two may belong to different files.
        QCOMPARE(state.info(), info);
        QCOMPARE(state.sourcePath(), media_ / "notes.mkv");
    }

    void aResetBeforeTheProbeRunsWins() {
        const Preferences preferences;
        AppState state;
        state.load(media_ / "movie.mkv", preferences);
        state.reset();
        // Gives anything queued by the load its chance to run; a result that ignored the reset
        // would show up here.
        QCoreApplication::processEvents();
        QCOMPARE(describe(state.phase()), "idle");
        QVERIFY(!state.info());
    }

    // With nothing loaded, starting is a quiet no-op and not a failure.
    void startDoesNothingWithoutAFile() {
        const Preferences preferences;
        AppState state;
        state.start(preferences);
        QCOMPARE(describe(state.phase()), "idle");
        QVERIFY(!state.hasTask());
    }

    void anEngineThatCannotBeBuiltFailsTheStart() {
        Preferences preferences;
        preferences.setProvider(Provider::gemini());
        preferences.setModel("", Provider::gemini());
        AppState state;
        load(state, preferences, "movie.mkv");
        state.start(preferences);
        // The expected text is asked of the same configuration the start uses, so the test does
        // not repeat its wording.
        const auto missing = preferences.engineConfiguration().missingRequirement();
        QVERIFY(missing);
        QCOMPARE(describe(state.phase()), "failed: " + QString::fromStdString(*missing));
        // The start fails before a job exists, so there is no task to cancel.
        QVERIFY(!state.hasTask());
    }

private:
    // Opens a sample file by name and returns once it is ready, the point most tests begin from.
    // The wait turns the event loop, so signals may be delivered during the call. A wait that
    // fails is recorded and leaves this helper only.
    void load(AppState& state, const Preferences& preferences, const char* name) {
        state.load(media_ / name, preferences);
        QTRY_COMPARE_WITH_TIMEOUT(describe(state.phase()), "ready", patience);
    }

    QString sandbox_;
    fs::path media_;
};

DORAVIVA_SANDBOXED_TEST_MAIN(AppStateTests)
#include "AppStateTests.moc"
