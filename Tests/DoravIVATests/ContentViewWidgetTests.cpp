/*
 * Drives the main window through whole sessions and compares what its widgets show with the phase
 * of its state. The sample files are made once, and before each test the settings, the translated
 * outputs and any pending file request are cleared. A typical test builds fresh preferences and a
 * window, hands it a file by loading, dropping or relaying it, then spins the event loop until the
 * expected phase arrives. Where real work would be too quick or too dependent on the machine, the
 * window's second argument swaps in a stalled job or another ffmpeg lookup. Tests that start a job
 * wait at the end until none is running.
 */
#include "DoravIVA/Desktop/OpenFileRelay.h"
#include "DoravIVA/Desktop/SettingsPresenter.h"
#include "DoravIVA/Desktop/SingleInstance.h"
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/JobPanel/GlossaryPanel.h"
#include "DoravIVA/JobPanel/JobView.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/ResultPanel.h"
#include "DoravIVA/JobPanel/TrackList.h"
#include "DoravIVA/MainWindow/ContentView.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/FailureView.h"
#include "DoravIVA/MainWindow/HelpWindow.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsView.h"
#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Notice.h"
#include "DoravIVA/Widgets/Stepper.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "Support/UntilStopped.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/PlatformWords.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using Kind = AppState::Phase::Kind;

namespace {

/// Generous: these waits end as soon as the condition holds; the limit only catches a hang.
constexpr int patience = 120000;

/// A job that stops in the middle of its translation until it is cancelled, like one waiting on
/// a slow server.
JobResult stalledRun(const TranslationJob&, const fs::path&, const TranslationJob::UpdateHandler& onUpdate,
                     std::stop_token stop) {
    // The single update is all the working screen gets to show. Its 0.5 becomes 500 on a progress
    // bar whose maximum is 1000.
    onUpdate({.stage = JobStage::translating, .detail = "1 de 2", .progress = 0.5});
    TalvoKit::Testing::blockUntilStopped(stop);
}

// Sends the two events straight to the window, the enter first and then the drop, as in a real
// drag. Both are delivered before `sendEvent` returns, so the MIME data can live on the stack. A
// load that follows from the drop is only scheduled, so callers run `drainEvents` afterwards.
void sendDrop(QWidget& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPointF where(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

/// Answers every question box that opens while it lives with the button named `answer`, and
/// keeps what each one asked.
class QuestionAnswerer {
public:
    explicit QuestionAnswerer(QString answer) : answer_(std::move(answer)) {
        // A question holds up the code that asked it, so the test cannot answer in its next
        // statement. The timer still fires inside the box's own event loop and answers from there.
        // The lambda keeps `this`, but the timer is a member and stops with the object.
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerOpenQuestion(); });
        timer_.start(10);
    }
    QStringList asked() const { return asked_; }

private:
    void answerOpenQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // The active modal widget may be nothing at all or a dialog of another kind; the cast
        // turns both into null and the tick is skipped.
        if (box == nullptr || !box->isVisible())
            return;
        // Recorded before the click, since the click closes the box. A box without a matching
        // button stays open and is recorded again at every tick, which makes the counts in the
        // tests fail.
        asked_ << box->text();
        for (QAbstractButton* button : box->buttons())
            if (button->text() == answer_)
                button->click();
    }

    QString answer_;
    QStringList asked_;
    QTimer timer_;
};

/// Runs the calls queued so far, such as the load that an accepted drop schedules.
void drainEvents() {
    // More than one pass, because a call run in one pass may queue another that only a later pass
    // picks up.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

/// The main window driven as a user would: open, choose, translate, finish, start again.
class ContentViewWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit ContentViewWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void initTestCase() {
        // Checked before anything else: `init` erases the settings ahead of every test, so they
        // have to be the sandbox's and not those of the person running the tests.
        QVERIFY(Preferences().fileName().startsWith(sandbox_));
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        Files::write(media_ / "spanish.srt", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n");
        // Comes before `both.mkv` because that one reads `english.srt`, which no line here writes:
        // it has to be in the folder once this movie has been made.
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo::englishMovie(media_ / "movie.mkv"));
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo()
                                        .track({.file = media_ / "english.srt", .language = "eng"})
                                        .track({.file = media_ / "spanish.srt", .language = "spa"})
                                        .write(media_ / "both.mkv"));
        // Needs a file system that tells capitals apart. Where it does not, the two names are one
        // file and `copy_file` throws because the target exists.
        fs::copy_file(media_ / "movie.mkv", media_ / "MOVIE.MKV");
        // A real movie under a refused extension: when its drop is turned down, the name must be
        // the cause and not the content.
        fs::copy_file(media_ / "movie.mkv", media_ / "clip.mpg");
        Files::write(media_ / "notes.txt", "not a video");

        // ffprobe's report of a disc rip whose two subtitle tracks are both images.
        Files::write(
            media_ / "bitmaps.json",
            R"({"streams":[)"
            R"({"index":2,"codec_name":"hdmv_pgs_subtitle","codec_type":"subtitle","tags":{"language":"eng"}},)"
            R"({"index":3,"codec_name":"dvd_subtitle","codec_type":"subtitle","tags":{"language":"eng"}}],)"
            R"("format":{"duration":"5400.0"}})");
        // Stands in for ffprobe: the script ignores its arguments and prints the same report for
        // whatever file it is asked about. The quotes keep a path with spaces in one piece, and
        // the owner needs the execute permission to run it.
        fakeProbe_ = media_ / "ffprobe";
        Files::write(fakeProbe_, "#!/bin/sh\ncat '" + (media_ / "bitmaps.json").string() + "'\n");
        fs::permissions(fakeProbe_, fs::perms::owner_all);
        // The content does not matter, as this file is only probed through the script above.
        Files::write(media_ / "disc.mkv", "a disc rip");
    }

    void init() {
        // Clearing comes first, or it would wipe the provider set just below. With the echo
        // provider a job needs no translation service.
        DoravIVA::Testing::Sandbox::clearSettings();
        Preferences preferences;
        preferences.setProvider(Provider::echo());
        for (const auto& entry : fs::directory_iterator(media_))
            if (entry.path().string().find(".es.") != std::string::npos)
                fs::remove(entry.path());
        // Empties the relay. A request left over from another test would otherwise be loaded by
        // the next window as soon as it is shown.
        OpenFileRelay::shared().take();
    }

    void shellHasTheTitleMinimumSizeAndSettingsButton() {
        Preferences preferences;
        ContentView window(preferences);
        QCOMPARE(window.windowTitle(), "DoravIVA");
        QCOMPARE(window.centralWidget()->minimumSize(), QSize(620, 560));
        // The 560 belong to the content alone, so the whole window has to ask for at least that
        // plus the height of the toolbar.
        QVERIFY(window.minimumSizeHint().height() >= 560 + window.toolbar()->sizeHint().height());
        QCOMPARE(window.settingsAction()->text(), "Ajustes");
        QCOMPARE(window.settingsAction()->toolTip(), "Elegir el motor de traducción");
        window.show();
        QCOMPARE(window.currentScreen(), window.dropZone());
        // Depends on a real ffmpeg being found by the default lookup on the machine that runs the
        // tests.
        QVERIFY(window.state().ffmpegReady());
        QVERIFY(!window.dropZone()->ffmpegRow()->isVisible());
    }

    void fullJobWithTheOfflineEngine() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        // Checked without waiting: `load` returns with the inspection still going on, and its
        // result arrives later through the event loop.
        QCOMPARE(window.currentScreen(), window.inspectingView());
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobView(), patience);

        JobView& job = *window.jobView();
        QCOMPARE(window.state().phase().kind, Kind::ready);
        QCOMPARE(job.fileName()->fullText(), "movie.mkv");
        // Only the end of the line is compared, so what comes before the duration is left open.
        // The whole text is passed on to be printed if the check fails.
        QVERIFY2(job.fileDetails()->text().endsWith("  ·  0:02  ·  1 pista de subtítulos"),
                 qPrintable(job.fileDetails()->text()));
        QVERIFY(job.spanishNotice() == nullptr);
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "movie.es.mkv");
        QCOMPARE(job.engineSummary()->text(),
                 QString::fromStdString(preferences.engineConfiguration().summary()));
        QVERIFY(job.startButton()->isVisible());
        QVERIFY(job.startButton()->isEnabled());
        // Removes the ampersand that marks the underlined letter, so the comparison does not
        // depend on which letter has it.
        QCOMPARE(job.startButton()->text().remove('&'), "Traducir al español");

        QTest::mouseClick(job.startButton(), Qt::LeftButton);
        // The click is handled before `mouseClick` returns, so the phase must have changed already
        // and no wait is used.
        QCOMPARE(window.state().phase().kind, Kind::working);
        QVERIFY(job.progressBar()->isVisible());
        QVERIFY(job.cancelButton()->isVisible());
        QVERIFY(!job.startButton()->isVisible());
        QVERIFY(!job.closeButton()->isEnabled());

        QTRY_VERIFY_WITH_TIMEOUT(job.elapsedLabel()->isVisible(), patience);
        QCOMPARE(window.state().phase().kind, Kind::finished);
        QVERIFY2(job.elapsedLabel()->text().startsWith("Listo en "), qPrintable(job.elapsedLabel()->text()));
        QVERIFY(job.elapsedLabel()->text().endsWith(" s"));
        QVERIFY(job.revealButton()->isVisible());
        QCOMPARE(job.revealButton()->text().remove('&'), "Mostrar en la carpeta");
        QVERIFY(job.resultPanel()->isVisible());
        QCOMPARE(job.resultPanel()->rowLabels(), QStringList({"Subtítulos", "Archivo"}));
        // Proves that this run wrote the file, since `init` removed the output of any earlier one.
        QVERIFY(fs::exists(media_ / "movie.es.mkv"));
        QVERIFY(job.closeButton()->isEnabled());

        QCOMPARE(job.anotherButton()->text().remove('&'), "Traducir otro");
        QTest::mouseClick(job.anotherButton(), Qt::LeftButton);
        QCOMPARE(window.state().phase().kind, Kind::idle);
        QCOMPARE(window.currentScreen(), window.dropZone());
        // The phase can be idle while the job's thread is still being wound up. Waiting here keeps
        // a running job from reaching into the destruction of the window or the file cleanup
        // before the next test.
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void returnPressesTheDefaultButtonOfEachPhase() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        window.activateWindow();
        // Keyboard focus only takes effect in an active window, so without this the focus set
        // below would mean nothing.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobView& job = *window.jobView();

        // Wherever the focus is on the screen: a text field, a label, nowhere in particular.
        job.optionsPanel()->setShowAdvanced(true);
        job.optionsPanel()->trackTitleField()->setFocus();
        QTest::keyClick(job.optionsPanel()->trackTitleField(), Qt::Key_Return);
        QCOMPARE(window.state().phase().kind, Kind::working);
        // While it runs Return does nothing: "Cancelar" is not the default.
        QTest::keyClick(job.fileName(), Qt::Key_Return);
        QCOMPARE(window.state().phase().kind, Kind::working);

        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::finished, patience);
        QVERIFY(job.anotherButton()->isVisible());
        // The Enter key of the number pad, which Qt reports apart from Return, has to press the
        // default button as well.
        QTest::keyClick(job.resultPanel(), Qt::Key_Enter);
        QCOMPARE(window.state().phase().kind, Kind::idle);
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);

        // A disabled default button stays silent: no track, nothing starts.
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        // `job` still refers to the panel fetched before the reset and the second load, so this
        // part relies on the window keeping one JobView for all its files.
        window.state().setSelectedTrack(std::nullopt);
        QVERIFY(!job.startButton()->isEnabled());
        QTest::keyClick(job.fileName(), Qt::Key_Return);
        QCOMPARE(window.state().phase().kind, Kind::ready);
    }

    void aRunningTranslationIsNeverEndedWithoutAsking() {
        Preferences preferences;
        // With the stalled job the translation cannot finish by itself between two steps, so each
        // question meets a run that is really in progress.
        ContentView window(preferences, {.runJob = stalledRun});
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        window.jobView()->startButton()->click();
        QCOMPARE(window.state().phase().kind, Kind::working);
        const QString both = QString::fromStdString((media_ / "both.mkv").string());
        {
            // Declined: a drop, a file handed over by a second launch, closing the window.
            const QuestionAnswerer keep("Seguir traduciendo");
            sendDrop(window, {QUrl::fromLocalFile(both)});
            drainEvents();
            DoravIVAApp::openFiles({media_ / "both.mkv"});
            drainEvents();
            QVERIFY(!window.close());
            // Three attempts, three questions with the same wording: the drop, the relayed file
            // and the close. A fourth entry would mean that one of them asked twice.
            QCOMPARE(keep.asked(), QStringList(3, "Hay una traducción en curso. ¿Cancelarla?"));
            QCOMPARE(window.state().phase().kind, Kind::working);
            // The refused file must leave no trace: the state keeps its source as well as its
            // phase.
            QCOMPARE(window.state().sourceURL(), media_ / "movie.mkv");
            QVERIFY(window.isVisible());
        }
        {
            const QuestionAnswerer cancel("Cancelar la traducción");
            sendDrop(window, {QUrl::fromLocalFile(both)});
            drainEvents();
            QCOMPARE(cancel.asked().size(), 1);
            // Once the person agrees, the new file takes over without a further request; the drop
            // does not have to be repeated.
            QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
            QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);

            // This file has Spanish already: it is translated only with "Traducir igual" on.
            QVERIFY(!window.jobView()->startButton()->isEnabled());
            window.jobView()->forceSwitch()->click();
            window.jobView()->startButton()->click();
            // Here `close` returns true, where it returned false after the refusal above. The
            // question is answered while `close` is still on the stack, so its result already
            // reflects the choice.
            QVERIFY(window.close());
            QCOMPARE(cancel.asked().size(), 2);
            QVERIFY(!window.isVisible());
            // The stopped job ends on its own time; only then does the state leave `working`.
            QTRY_VERIFY_WITH_TIMEOUT(window.state().phase().kind != Kind::working, patience);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void nothingIsAskedWhenNoTranslationRuns() {
        Preferences preferences;
        ContentView window(preferences, {.runJob = stalledRun});
        // No question is expected. The answerer is there so that an unexpected one is recorded and
        // answered instead of blocking the test in a box that nobody closes.
        const QuestionAnswerer answerer("Seguir traduciendo");
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString((media_ / "both.mkv").string()))});
        drainEvents();
        // In the ready phase a drop simply replaces the file, for there is no work to lose.
        QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);

        // "Cancelar" in the panel is the user's own request: it does not ask again.
        window.jobView()->startButton()->click();
        QTest::mouseClick(window.jobView()->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QVERIFY(window.close());
        QVERIFY(answerer.asked().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void everyControlThatChangesTheJobIsDisabledWhileWorking() {
        Preferences preferences;
        ContentView window(preferences, {.runJob = stalledRun});
        window.show();
        // Uses the file with two tracks, one of them Spanish: it brings up the notice and its
        // switch, and gives a second row to click on during the run.
        window.state().load(media_ / "both.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobView& job = *window.jobView();
        OptionsPanel& options = *job.optionsPanel();
        options.setShowAdvanced(true);
        QVERIFY(job.spanishNotice() != nullptr);
        QCOMPARE(job.spanishNotice()->text(), "Este archivo ya tiene una pista en español.");
        QVERIFY(job.forceSwitch()->isVisible());

        const std::vector<QWidget*> controls = {job.forceSwitch(),
                                                job.closeButton(),
                                                options.variantPicker(),
                                                options.stripSDHSwitch(),
                                                options.makeDefaultSwitch(),
                                                options.changeOutputButton(),
                                                options.advancedDisclosure(),
                                                options.trackTitleField(),
                                                options.batchSizeStepper()->incrementButton(),
                                                options.concurrencyStepper()->decrementButton(),
                                                options.useCacheSwitch(),
                                                options.clearCacheButton(),
                                                options.briefSwitch(),
                                                options.instructionsField(),
                                                job.glossaryPanel()->table(),
                                                job.glossaryPanel()->addButton()};
        // Checked before the start as well. A control that was disabled from the beginning would
        // pass the check during the run without showing that the run had disabled it.
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));

        // The file has Spanish already: "Traducir igual" first.
        job.forceSwitch()->click();
        job.startButton()->click();
        // Waits for the stage and not only for the phase, because the job's update comes from
        // another thread and the labels checked next are filled from it.
        QTRY_COMPARE_WITH_TIMEOUT(window.state().stage(), JobStage::translating, patience);
        for (QWidget* control : controls)
            QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
        QCOMPARE(job.stageLabel()->text(), "Traduciendo");
        QCOMPARE(job.detailLabel()->fullText(), "1 de 2");
        // However long the detail grows (waits, estimates), it never widens the window.
        const int widest = window.minimumSizeHint().width();
        job.detailLabel()->setFullText("1 de 2" + QString("  ·  esperando al servicio, 60 s").repeated(8));
        QCOMPARE(window.minimumSizeHint().width(), widest);
        job.detailLabel()->setFullText("1 de 2");
        QCOMPARE(job.progressBar()->maximum(), 1000);
        QCOMPARE(job.progressBar()->value(), 500);
        QVERIFY(job.cancelButton()->isVisible() && job.cancelButton()->isEnabled());
        QVERIFY(!job.startButton()->isVisible() && !job.anotherButton()->isVisible());

        // A click on the other track does nothing while the job runs.
        const auto chosen = window.state().selectedTrack();
        // Rows are looked up by the track's own `index`, not by its place in the list, so the
        // number is taken from the second track instead of being written here.
        const int64_t other = window.state().info()->tracks[1].index;
        QTest::mouseClick(job.trackList()->row(other), Qt::LeftButton);
        QCOMPARE(window.state().selectedTrack(), chosen);

        QTest::mouseClick(job.cancelButton(), Qt::LeftButton);
        // The panel returns to ready only once the job has ended; meanwhile one stop is enough.
        QVERIFY(!job.cancelButton()->isEnabled() || window.state().phase().kind == Kind::ready);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));
        QVERIFY(job.startButton()->isVisible());
        // The same click that was ignored during the run now selects the track, which shows that
        // it was the job that blocked it and not the way of clicking.
        QTest::mouseClick(job.trackList()->row(other), Qt::LeftButton);
        QCOMPARE(window.state().selectedTrack(), other);
        QVERIFY(window.state().force()); // kept through the cancel
        // Turns the switch off again, to show that it still works after a cancelled job and was
        // not just left standing.
        job.forceSwitch()->click();
        QVERIFY(!window.state().force());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void aBitmapOnlyFileOffersNothingToTranslate() {
        Preferences preferences;
        // A local copy lets the lambda hold the path by value, without capturing the test object.
        const fs::path fakeProbe = fakeProbe_;
        ContentView window(preferences, {.locateFFmpeg = [fakeProbe](const auto&) {
                               // Starts from the real tools and replaces only ffprobe. The result
                               // is used without a check, so this test needs an ffmpeg that can be
                               // found.
                               auto tools = FFmpeg::locate(std::nullopt);
                               tools->ffprobe = fakeProbe;
                               return tools;
                           }});
        window.show();
        window.state().load(media_ / "disc.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobView& job = *window.jobView();
        QVERIFY(!window.state().selectedTrack());
        // The report gives 5400.0 seconds, which is 90 minutes and is shown as 1:30:00. Its two
        // subtitle streams give the count of 2, although neither of them can be chosen.
        QVERIFY(job.fileDetails()->text().endsWith("1:30:00  ·  2 pistas de subtítulos"));
        // These are the `index` values written in the fake report, not positions; the first
        // subtitle there has index 2.
        for (const int64_t index : {2, 3}) {
            QWidget* row = job.trackList()->row(index);
            QVERIFY(row != nullptr);
            QVERIFY(row->graphicsEffect() != nullptr);
            QCOMPARE(row->findChild<QLabel*>("ocr")->text(), "necesita OCR");
            // Clicking must not get round the missing automatic choice: with images only, the
            // selection stays empty and the start button stays disabled.
            QTest::mouseClick(row, Qt::LeftButton);
            QVERIFY(!window.state().selectedTrack());
        }
        QVERIFY(job.startButton()->isVisible());
        QVERIFY(!job.startButton()->isEnabled());
    }

    void aSubtitleFileShowsItsCuesInPlaceOfTheTrackList() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        // The same cues under a name that carries a language and an SDH mark, because the output
        // name checked below is derived from those parts.
        Files::write(media_ / "Show.en.sdh.srt", Files::readAll(media_ / "english.srt"));
        window.state().load(media_ / "Show.en.sdh.srt", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobView(), patience);

        JobView& job = *window.jobView();
        QVERIFY(!job.trackList()->isVisible());
        QVERIFY(job.subtitleSummary()->isVisible());
        QCOMPARE(job.subtitleSummary()->text(), "SubRip  ·  2 subtítulos  ·  inglés");
        QVERIFY2(job.fileDetails()->text().endsWith("  ·  SubRip  ·  2 subtítulos  ·  inglés"),
                 qPrintable(job.fileDetails()->text()));
        // A sidecar turns the output of a video into an `.srt`. The output here is an `.srt`
        // already, so the row has nothing to offer and is hidden.
        QVERIFY(!job.optionsPanel()->sidecarRow()->isVisible());
        QVERIFY(!job.optionsPanel()->makeDefaultSwitch()->isVisible());
        // Only the language part changes, from `en` to `es`, and `sdh` stays because those
        // descriptions are kept. Switching on their removal takes the mark out of the name too,
        // which gives `Show.es.srt`.
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "Show.es.sdh.srt");
        job.optionsPanel()->stripSDHSwitch()->click();
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "Show.es.srt");

        QTest::mouseClick(job.startButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(job.elapsedLabel()->isVisible(), patience);
        QVERIFY(fs::exists(media_ / "Show.es.srt"));
        // Removed by hand, since `init` only deletes names that contain `.es.` and this source has
        // `.en.` instead.
        fs::remove(media_ / "Show.en.sdh.srt");
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void theSidecarSwitchIsAStoredPreferenceThatMovesTheOutput() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobView(), patience);
        OptionsPanel& options = *window.jobView()->optionsPanel();
        QVERIFY(options.sidecarRow()->isVisible());
        QVERIFY(!options.sidecarSwitch()->isChecked());
        options.sidecarSwitch()->click();
        // Read through a new Preferences object, so the value must have reached the stored
        // settings and not just the object the window was given.
        QVERIFY(Preferences().sidecar());
        // Without the sidecar this same movie gives `movie.es.mkv`, so the switch changes the
        // extension and leaves the rest of the name alone.
        QCOMPARE(options.outputName()->fullText(), "movie.es.srt");
    }

    void dropsAreFilteredByExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loads");
        // QtTest runs the test once for each row, with `init` before each run, so no row sees the
        // settings or the pending file of the one before it.
        QTest::newRow("MKV in capitals") << "MOVIE.MKV" << true;
        QTest::newRow("mkv") << "movie.mkv" << true;
        QTest::newRow("mpg") << "clip.mpg" << false;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("SubRip") << "english.srt" << true;
    }
    void dropsAreFilteredByExtension() {
        QFETCH(QString, file);
        QFETCH(bool, loads);
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        const fs::path path = media_ / file.toStdString();
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        drainEvents();
        if (loads) {
            // The source is known as soon as the load begins, before the inspection has ended. The
            // wait that follows lets the inspection finish before the window is destroyed.
            QCOMPARE(window.state().sourceURL(), path);
            QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        } else {
            // A refused drop is not a failure: the window stays idle on the drop zone and keeps no
            // source.
            QCOMPARE(window.state().phase().kind, Kind::idle);
            QVERIFY(!window.state().sourceURL());
            QCOMPARE(window.currentScreen(), window.dropZone());
        }
    }

    void aDropOfSeveralFilesUsesOnlyTheFirst() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        // The first file is of no use and the second is a good movie, yet nothing is loaded: the
        // rest of a drop is not searched for something that fits.
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString((media_ / "notes.txt").string())),
                          QUrl::fromLocalFile(QString::fromStdString((media_ / "movie.mkv").string()))});
        drainEvents();
        QCOMPARE(window.state().phase().kind, Kind::idle);
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString((media_ / "both.mkv").string())),
                          QUrl::fromLocalFile(QString::fromStdString((media_ / "movie.mkv").string()))});
        drainEvents();
        QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
    }

    void failureWithoutAFileOffersNoRetry() {
        Preferences preferences;
        // An empty result from the lookup means that ffmpeg was not found, whatever the machine
        // has installed.
        ContentView window(preferences,
                           {.locateFFmpeg = [](const auto&) { return std::optional<FFmpeg>(); }});
        window.show();
        const QString missing = QString::fromStdString(TalvoKit::PlatformWords::ffmpegNotFound());
        QVERIFY(window.dropZone()->ffmpegRow()->isVisible());
        QCOMPARE(window.dropZone()->ffmpegText()->text(), missing);

        window.state().load(media_ / "movie.mkv", preferences);
        // No wait is needed, because without ffmpeg there is nothing to inspect and the load fails
        // before it returns.
        QCOMPARE(window.currentScreen(), window.failureView());
        FailureView& failure = *window.failureView();
        QCOMPARE(failure.messageLabel()->text(), missing);
        QVERIFY(failure.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(failure.settingsButton()->isVisible());
        QVERIFY(failure.resetButton()->isVisible());
        QVERIFY(!failure.retryButton()->isVisible());
        QCOMPARE(failure.settingsButton()->height(), failure.resetButton()->height());
        // The retry button is hidden at this point, but its height is compared too, so that the
        // row of buttons stays even once it appears.
        QCOMPARE(failure.retryButton()->height(), failure.resetButton()->height());
        // Return triggers "Empezar de nuevo", the default button, wherever the focus is on the screen.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        failure.messageLabel()->setFocus();
        QTest::keyClick(failure.messageLabel(), Qt::Key_Return);
        QCOMPARE(window.currentScreen(), window.dropZone());
    }

    void failureWithAFileRetriesIt() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        // The extension is accepted but the content is not a video, so the failure comes from the
        // inspection and there is a file to retry.
        Files::write(media_ / "broken.mkv", "not a video");
        window.state().load(media_ / "broken.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.failureView(), patience);
        QVERIFY(window.failureView()->retryButton()->isVisible());
        // Puts a good movie at the same path, which the retry must read afresh. The overwrite
        // option is needed because `copy_file` throws when the target exists.
        fs::copy_file(media_ / "movie.mkv", media_ / "broken.mkv", fs::copy_options::overwrite_existing);
        window.failureView()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QCOMPARE(window.state().sourceURL(), media_ / "broken.mkv");
    }

    void afterAjustesFindFFmpegTheScreensSaySoAndRetryOpensTheFile() {
        Preferences preferences;
        // Declared before the window because the lookup holds it by reference. Changing it later
        // plays the part of installing or removing ffmpeg while the window is open.
        bool installed = false;
        ContentView window(preferences, {.locateFFmpeg = [&](const auto& folder) {
                               return installed ? FFmpeg::locate(folder) : std::optional<FFmpeg>();
                           }});
        window.setAnimated(false);
        window.show();
        QVERIFY(window.dropZone()->ffmpegRow()->isVisible());
        // Opened from the file manager, as a person would.
        DoravIVAApp::openFiles({media_ / "movie.mkv"});
        drainEvents();
        FailureView& failure = *window.failureView();
        QCOMPARE(window.currentScreen(), &failure);
        // Nothing to retry while ffmpeg is still missing.
        QVERIFY(!failure.retryButton()->isVisible());

        // The folder is set in Ajustes; closing them looks for ffmpeg again.
        installed = true;
        window.showSettings();
        // The lookup runs again as part of the closing, so the next line can check its result at
        // once.
        window.settings()->close();
        QVERIFY(window.state().ffmpegReady());
        QCOMPARE(failure.messageLabel()->text(),
                 "Ya encontré ffmpeg. «Reintentar» abre el archivo de nuevo.");
        QVERIFY(failure.retryButton()->isVisible());
        failure.retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QCOMPARE(window.state().sourceURL(), media_ / "movie.mkv");

        // The drop zone, too, speaks of the ffmpeg found now.
        window.state().reset();
        QVERIFY(!window.dropZone()->ffmpegRow()->isVisible());
        // The opposite direction: when ffmpeg is gone after the settings close, the warning has to
        // come back and not keep the earlier good result.
        installed = false;
        window.showSettings();
        window.settings()->close();
        QVERIFY(window.dropZone()->ffmpegRow()->isVisible());
    }

    void helpAndVersionPrintAndExitWithoutAWindow_data() {
        QTest::addColumn<QString>("argument");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("begins");
        // A request for help or the version ends with status 0 and prints to standard output. An
        // unknown option ends with 2 and prints its message to the error output.
        QTest::newRow("--help") << "--help" << 0 << "Uso: doraviva [ARCHIVO…]\n";
        QTest::newRow("-h") << "-h" << 0 << "Uso: doraviva [ARCHIVO…]\n";
        QTest::newRow("--version") << "--version" << 0 << "DoravIVA 0.1.0\n";
        QTest::newRow("unknown") << "--ayudame" << 2 << "doraviva: no conozco la opción «--ayudame».";
    }
    void helpAndVersionPrintAndExitWithoutAWindow() {
        QFETCH(QString, argument);
        QFETCH(int, status);
        QFETCH(QString, begins);
        QProcess program;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // No display at all: --help must not need one. A wrong option is told after Qt started.
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
        // For the rows with status 0 the platform choice goes too, so a program that tried to open
        // a display before printing would fail. The unknown option is reported once Qt is up, so
        // it gets the offscreen platform, which needs no display.
        if (status == 0)
            environment.remove("QT_QPA_PLATFORM");
        else
            environment.insert("QT_QPA_PLATFORM", "offscreen");
        program.setProcessEnvironment(environment);
        // A real file goes along with the option. The program has to print and exit all the same;
        // if it opened the movie in a window, it would not finish within the 30 seconds.
        program.start(DORAVIVA_APP, {argument, QString::fromStdString((media_ / "movie.mkv").string())});
        QVERIFY(program.waitForFinished(30000));
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), status);
        const QString said =
            QString::fromUtf8(status == 0 ? program.readAllStandardOutput() : program.readAllStandardError());
        // The text may appear anywhere in what was printed, so other lines ahead of it do no harm.
        // On failure the whole output is shown.
        QVERIFY2(said.contains(begins), qPrintable(said));
    }

    void theSettingsOpenFromEveryPlaceAndAgainAfterClosing() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        // Two rounds, because the second only works if closing the dialog left everything ready
        // for another request.
        for (int round = 0; round < 2; ++round) {
            SettingsPresenter::shared().setPresented(true);
            // The request is used up at once: the window opens the dialog and the flag is false
            // again straight away. If it stayed true, asking a second time would change nothing.
            QVERIFY(!SettingsPresenter::shared().isPresented());
            QVERIFY(window.settings() != nullptr);
            QVERIFY(window.settings()->isVisible());
            QVERIFY(window.settings()->isModal() || window.settings()->windowModality() != Qt::NonModal);
            window.settings()->close();
            // Closing hides the dialog at once, but the window lets go of it a little later, so
            // the event loop has to run before the pointer is null.
            QTRY_VERIFY(window.settings() == nullptr);
        }
        window.settingsAction()->trigger();
        QVERIFY(window.settings() != nullptr);
        window.settings()->close();
        QTRY_VERIFY(window.settings() == nullptr);
    }

    void aFileOpenedBeforeTheWindowExistsIsLoadedWhenItShows() {
        // There is no window to take the files yet, so the relay holds the request. Of the three
        // only the first is kept.
        DoravIVAApp::openFiles({media_ / "movie.mkv", media_ / "both.mkv", media_ / "notes.txt"});
        drainEvents();
        QCOMPARE(OpenFileRelay::shared().pending(), media_ / "movie.mkv");
        Preferences preferences;
        ContentView window(preferences);
        // Building the window does not take the pending file; showing it does. The next checks
        // find the file loaded and the relay empty, so it cannot be loaded a second time.
        QVERIFY(!window.state().sourceURL());
        window.show();
        QCOMPARE(window.state().sourceURL(), media_ / "movie.mkv");
        QVERIFY(!OpenFileRelay::shared().pending());

        // A later request is taken as soon as it arrives.
        DoravIVAApp::openFiles({media_ / "both.mkv"});
        drainEvents();
        QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
        // An empty request, as from a launch without files, must not clear the file that is open.
        DoravIVAApp::openFiles({});
        drainEvents();
        QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
    }

    void theMenusOfferOpenSettingsAndHelpWithMnemonicsButNoNewWindow() {
        DoravIVAApp app;
        // The application object brings its own preferences and window, so the offline provider is
        // set on these as well.
        app.preferences().setProvider(Provider::echo());
        QStringList items;
        QAction* open = nullptr;
        QAction* settings = nullptr;
        QAction* help = nullptr;
        for (QAction* menu : app.window().menuBar()->actions()) {
            QVERIFY2(menu->text().contains('&'), qPrintable(menu->text()));
            // Starts empty for every menu: two menus may share a letter, two items of the same
            // menu may not.
            QStringList mnemonics;
            for (QAction* item : menu->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                const QString text = QString(item->text()).remove('&');
                items << text;
                // Every item has its own underlined letter within its menu.
                const qsizetype mark = item->text().indexOf('&');
                QVERIFY2(mark >= 0, qPrintable(item->text()));
                const QString letter = item->text().mid(mark + 1, 1).toLower();
                QVERIFY2(!mnemonics.contains(letter), qPrintable(item->text()));
                mnemonics << letter;
                if (text == "Abrir…")
                    open = item;
                if (text == "Ajustes…")
                    settings = item;
                if (text == "Ayuda de DoravIVA")
                    help = item;
            }
        }
        // Has to come before the shortcuts are read through these pointers. The list of labels
        // found is printed when one is missing.
        QVERIFY2(open != nullptr && settings != nullptr && help != nullptr, qPrintable(items.join(", ")));
        QCOMPARE(items.first(), "Abrir…");
        QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        // The shortened word covers both "Nuevo" and "Nueva".
        for (const QString& item : items)
            QVERIFY2(!item.contains("Nuev"), qPrintable(item));
        // F1 opens the guide the package installs: the help section of the README.
        QCOMPARE(help->shortcut(), QKeySequence(Qt::Key_F1));
        help->trigger();
        QVERIFY(app.helpWindow() != nullptr);
        QVERIFY(app.helpWindow()->isVisible());
        const QString guide = app.helpWindow()->browser()->toPlainText();
        QVERIFY2(guide.contains("Traducir al español") && !guide.contains("No encuentro la ayuda"),
                 qPrintable(guide.left(300)));
        help->trigger(); // a second press brings the same window forward
        QCOMPARE(app.helpWindow()->parent(), &app.window());
        // Counting the children shows that the second press reused the window; comparing the
        // pointer alone would not reveal a second one left behind it.
        QCOMPARE(app.window().findChildren<HelpWindow*>().size(), 1);
        app.helpWindow()->close();

        app.window().show();
        settings->trigger();
        QVERIFY(app.window().settings() != nullptr);
        app.window().settings()->close();
        QTRY_VERIFY(app.window().settings() == nullptr);

        // Closing the one window ends the application's event loop.
        QVERIFY(QApplication::quitOnLastWindowClosed());
        QVERIFY(app.window().testAttribute(Qt::WA_QuitOnClose));
    }

    void qtsOwnDialogsSpeakSpanish() {
        QVERIFY(DoravIVAApp::installQtSpanish());
        QVERIFY(DoravIVAApp::installQtSpanish()); // once is enough, twice does no harm
        // When no translation is loaded, `translate` returns the English text it was given, so a
        // Spanish answer proves that the catalogue is in use. The contexts and keys are Qt's own
        // and have to match exactly, ampersand included.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), "&Abrir");
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), "&Copiar");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    }

    void commandLineFilesBecomeAbsolutePaths() {
        const auto files =
            DoravIVAApp::filesFromArguments({"doraviva", "película.mkv", "/videos/a b.mp4",
                                             "file:///videos/c%20d.mkv", "https://example.com/x.mkv"});
        QCOMPARE(files.size(), 3U);
        QCOMPARE(files[0], fs::current_path() / "película.mkv");
        QCOMPARE(files[1], fs::path("/videos/a b.mp4"));
        QCOMPARE(files[2], fs::path("/videos/c d.mkv"));
    }

    void aSecondLaunchHandsItsFileToTheFirst() {
        // A name inside the sandbox, so the test does not talk to a copy of the application that
        // the person running it has open.
        const QString name = QString::fromStdString((fs::path(sandbox_.toStdString()) / "instance").string());
        SingleInstance running(name);
        // A false result tells a launch that no other instance is there to take its file, so it
        // has to carry on as the first one.
        QVERIFY(!running.handOver(std::nullopt)); // nobody listens yet
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::fileReceived);
        QSignalSpy activated(&running, &SingleInstance::activated);

        const SingleInstance second(name);
        // Any byte a file name may hold arrives intact, a line break included.
        QVERIFY(second.handOver(media_ / "película\nnueva.mkv"));
        // Both ends live in this one thread, so the file only arrives once the event loop has run.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<fs::path>(), media_ / "película\nnueva.mkv");
        // A file that is handed over also activates the running instance. The call without a file
        // below only activates it, which takes this count to 2 and leaves the other at 1.
        QCOMPARE(activated.count(), 1);

        QVERIFY(second.handOver(std::nullopt));
        QTRY_COMPARE(activated.count(), 2);
        QCOMPARE(received.count(), 1);

        // A launch that lost the race to listen leaves the running one's socket alone.
        SingleInstance late(name);
        QVERIFY(!late.listen());
        // Sent after the failed attempt to listen: it only reaches `running` if that attempt did
        // not remove or replace the socket.
        QVERIFY(second.handOver(media_ / "otra.mkv"));
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.last().first().value<fs::path>(), media_ / "otra.mkv");
    }

private:
    QString sandbox_;
    // Set once by `initTestCase` and shared by all the tests. Files a test adds here remain for
    // the later ones, apart from the translated outputs that `init` removes.
    fs::path media_;
    fs::path fakeProbe_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(ContentViewWidgetTests)

#include "ContentViewWidgetTests.moc"
