/*
 * Drives the main window through whole sessions: a video is opened or dropped, probed, translated,
 * cancelled or refused, and the screen must follow the phase held in the window's state. Probing
 * and translating finish later than the call that starts them, so tests wait for a phase or screen
 * before the next step. Some tests replace the job runner or the ffmpeg lookup to hold the window
 * in a phase that would otherwise pass too quickly. Media files are made once, while settings and
 * translated outputs are reset before each test.
 */
#include "DoravIVA/Desktop/SingleInstance.h"
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/ResultPanel.h"
#include "DoravIVA/JobPanel/TrackList.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/FailureView.h"
#include "DoravIVA/MainWindow/MainWindow.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsDialog.h"
#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Notice.h"
#include "DoravIVA/Widgets/Stepper.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "Support/HeldFFprobe.h"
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
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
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
JobResult stalledRun(const TranslationJob& /*job*/, const fs::path& /*source*/,
                     const TranslationJob::UpdateHandler& onUpdate, std::stop_token stop) {
    // Reported before blocking, so tests can wait for the translating stage and check the
    // half-full progress bar.
    onUpdate({.stage = JobStage::translating, .detail = "1 de 2", .progress = 0.5});
    // Must leave by an exception once stop is requested, because there is no JobResult to return
    // after it.
    TalvoKit::Testing::blockUntilStopped(stop);
}

// Sends the same two events that a real drag would, in the same order: the enter event lets the
// window accept the files, and the drop delivers them. sendEvent returns after the event has been
// handled, so `data` may live on the stack.
void sendDrop(QWidget& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    // The centre of the window, away from its edges and toolbar.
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
        // A modal box blocks the calling test in an event loop of its own. The timer keeps firing
        // inside that loop, and so the box can be answered while the test is stuck in close() or
        // openFile().
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerOpenQuestion(); });
        timer_.start(10);
    }
    QStringList asked() const { return asked_; }

private:
    void answerOpenQuestion() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // On most ticks no box is open; one that exists but is not yet visible is left for a later
        // tick.
        if (box == nullptr || !box->isVisible())
            return;
        // Noted before the click, because the click closes the box. The button text has to match
        // `answer_` exactly, or the box stays open.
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
    // Several passes, because handling one event may queue another. It does not wait for work that
    // is still under way elsewhere, such as a probe.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace

/// The main window driven as a user would: open, choose, translate, finish, start again.
class MainWindowWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit MainWindowWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    // Runs once, before the first test. If a check in here fails, Qt Test runs none of the test
    // functions, so they never start with half of their media files.
    void initTestCase() {
        // Checked before anything else, because init() clears the settings: they must be the ones
        // in the sandbox and not the user's own.
        QVERIFY(Preferences().fileName().startsWith(sandbox_));
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        // Needed before both.mkv is written, which takes it in as its second track.
        Files::write(media_ / "spanish.srt", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n");
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo::englishMovie(media_ / "movie.mkv"));
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo()
                                        .track({.file = media_ / "english.srt", .language = "eng"})
                                        .track({.file = media_ / "spanish.srt", .language = "spa"})
                                        .write(media_ / "both.mkv"));
        fs::copy_file(media_ / "movie.mkv", media_ / "MOVIE.MKV");
        // The contents are a valid video, so when this file is refused the extension alone can be
        // the reason.
        fs::copy_file(media_ / "movie.mkv", media_ / "clip.mpg");
        // Same contents again; the name is what the held probe looks for.
        fs::copy_file(media_ / "movie.mkv", media_ / "slow.mkv");
        Files::write(media_ / "notes.txt", "not a video");

        // ffprobe's report of a disc rip whose two subtitle tracks are both images.
        Files::write(
            media_ / "bitmaps.json",
            R"({"streams":[)"
            R"({"index":2,"codec_name":"hdmv_pgs_subtitle","codec_type":"subtitle","tags":{"language":"eng"}},)"
            R"({"index":3,"codec_name":"dvd_subtitle","codec_type":"subtitle","tags":{"language":"eng"}}],)"
            R"("format":{"duration":"5400.0"}})");
        fakeProbe_ = media_ / "ffprobe";
        // Prints the prepared report whatever arguments it gets. The path is in single quotes so
        // that the shell takes it as one word.
        Files::write(fakeProbe_, "#!/bin/sh\ncat '" + (media_ / "bitmaps.json").string() + "'\n");
        // Includes the permission to execute, without which the script could not be started as a
        // program.
        fs::permissions(fakeProbe_, fs::perms::owner_all);
        // The contents do not matter, since the script above never reads the file it is asked
        // about.
        Files::write(media_ / "disc.mkv", "a disc rip");
    }

    // Gives every test and data row cleared settings with the echo engine chosen. Files with
    // ".es." in their names are removed, so that a later check for an output proves that this test
    // wrote it.
    void init() {
        DoravIVA::Testing::Sandbox::clearSettings();
        Preferences preferences;
        // Stored through a temporary object; each test then opens its own Preferences and finds
        // the value in the same store.
        preferences.setProvider(Provider::echo());
        for (const auto& entry : fs::directory_iterator(media_))
            if (entry.path().string().find(".es.") != std::string::npos)
                fs::remove(entry.path());
    }

    void shellHasTheTitleMinimumSizeAndSettingsButton() {
        Preferences preferences;
        MainWindow window(preferences);
        QCOMPARE(window.windowTitle(), "DoravIVA");
        QCOMPARE(window.centralWidget()->minimumSize(), QSize(620, 560));
        // The 560 of the central area do not include the toolbar, so the window itself has to be
        // taller.
        QVERIFY(window.minimumSizeHint().height() >= 560 + window.toolbar()->sizeHint().height());
        QCOMPARE(window.settingsAction()->text(), "Ajustes");
        QCOMPARE(window.settingsAction()->toolTip(), "Elegir el motor de traducción");
        window.show();
        QCOMPARE(window.currentScreen(), window.dropZone());
        // Uses the real lookup, so ffmpeg has to be installed where the tests run.
        QVERIFY(window.state().ffmpegReady());
        QVERIFY(!window.dropZone()->ffmpegRow()->isVisible());
    }

    void fullJobWithTheOfflineEngine() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        // Checked without waiting: load() switches the screen at once and the probe goes on in the
        // background.
        QCOMPARE(window.currentScreen(), window.inspectingView());
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobPanel(), patience);

        JobPanel& job = *window.jobPanel();
        QCOMPARE(window.state().phase().kind, Kind::ready);
        QCOMPARE(job.fileName()->fullText(), "movie.mkv");
        // Compares the tail alone: two seconds as 0:02, and a single track in the singular.
        QVERIFY2(job.fileDetails()->text().endsWith("  ·  0:02  ·  1 pista de subtítulos"),
                 qPrintable(job.fileDetails()->text()));
        QVERIFY(job.spanishNotice() == nullptr);
        // The output name is ready before anything has started: ".es" goes in front of the
        // extension.
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "movie.es.mkv");
        QCOMPARE(job.engineSummary()->text(),
                 QString::fromStdString(preferences.engineConfiguration().summary()));
        QVERIFY(job.startButton()->isVisible());
        QVERIFY(job.startButton()->isEnabled());
        QCOMPARE(job.startButton()->text(), "Traducir al español");

        QTest::mouseClick(job.startButton(), Qt::LeftButton);
        // The phase changes within the click itself, so a second click cannot start another job.
        QCOMPARE(window.state().phase().kind, Kind::working);
        QVERIFY(job.progressBar()->isVisible());
        QVERIFY(job.cancelButton()->isVisible());
        QVERIFY(!job.startButton()->isVisible());
        QVERIFY(!job.closeButton()->isEnabled());

        // The label appears when the job has finished, which makes it the thing to wait for; the
        // phase is compared right after.
        QTRY_VERIFY_WITH_TIMEOUT(job.elapsedLabel()->isVisible(), patience);
        QCOMPARE(window.state().phase().kind, Kind::finished);
        QVERIFY2(job.elapsedLabel()->text().startsWith("Listo en "), qPrintable(job.elapsedLabel()->text()));
        QVERIFY(job.elapsedLabel()->text().endsWith(" s"));
        QVERIFY(job.revealButton()->isVisible());
        QCOMPARE(job.revealButton()->text(), "Mostrar en la carpeta");
        QVERIFY(job.resultPanel()->isVisible());
        // Nothing was removed and nothing failed, so the two optional rows are absent.
        QCOMPARE(job.resultPanel()->rowLabels(), QStringList({"Subtítulos", "Archivo"}));
        QVERIFY(fs::exists(media_ / "movie.es.mkv"));
        QVERIFY(job.closeButton()->isEnabled());

        QCOMPARE(job.anotherButton()->text(), "Traducir otro");
        QTest::mouseClick(job.anotherButton(), Qt::LeftButton);
        QCOMPARE(window.state().phase().kind, Kind::idle);
        QCOMPARE(window.currentScreen(), window.dropZone());
        // The window is back at the start, but the state counts running jobs separately. Waiting
        // here keeps a job from outliving the window and the preferences on this stack.
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void returnPressesTheDefaultButtonOfEachPhase() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window; without this wait setFocus() below might have no
        // effect yet.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobPanel& job = *window.jobPanel();

        // Wherever the focus is on the screen: a text field, a label, nowhere in particular.
        job.optionsPanel()->setShowAdvanced(true);
        // A line edit receives Return itself, so this is the place where the key could most easily
        // fail to reach the default button.
        job.optionsPanel()->trackTitleField()->setFocus();
        QTest::keyClick(job.optionsPanel()->trackTitleField(), Qt::Key_Return);
        QCOMPARE(window.state().phase().kind, Kind::working);
        // While it runs Return does nothing: "Cancelar" is not the default.
        QTest::keyClick(job.fileName(), Qt::Key_Return);
        QCOMPARE(window.state().phase().kind, Kind::working);

        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::finished, patience);
        QVERIFY(job.anotherButton()->isVisible());
        // Enter on the number pad is a different key code from Return and has to work as well.
        QTest::keyClick(job.resultPanel(), Qt::Key_Enter);
        QCOMPARE(window.state().phase().kind, Kind::idle);
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);

        // A disabled default button stays silent: no track, nothing starts.
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        // With no track chosen the start button is disabled, although the file itself is ready.
        window.state().setSelectedTrack(std::nullopt);
        QVERIFY(!job.startButton()->isEnabled());
        QTest::keyClick(job.fileName(), Qt::Key_Return);
        // Still ready: the key reached neither the disabled button nor another one in its place.
        QCOMPARE(window.state().phase().kind, Kind::ready);
    }

    void aRunningTranslationIsNeverEndedWithoutAsking() {
        Preferences preferences;
        // The injected job never ends by itself, so the translation is certain to be running at
        // each attempt to leave it.
        MainWindow window(preferences, {.runJob = stalledRun});
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        window.jobPanel()->startButton()->click();
        QCOMPARE(window.state().phase().kind, Kind::working);
        const QString both = QString::fromStdString((media_ / "both.mkv").string());
        {
            // Declined: a drop, a file handed over by a second launch, closing the window.
            const QuestionAnswerer keep("Seguir traduciendo");
            sendDrop(window, {QUrl::fromLocalFile(both)});
            // The drop queues its load, so the question opens while these queued calls run.
            drainEvents();
            window.openFile(media_ / "both.mkv");
            // close() returns false when the window refuses the close event.
            QVERIFY(!window.close());
            // One question for each of the three attempts, no more and no fewer.
            QCOMPARE(keep.asked(), QStringList(3, "Hay una traducción en curso. ¿Cancelarla?"));
            QCOMPARE(window.state().phase().kind, Kind::working);
            // After three refusals the first file is still the one being worked on.
            QCOMPARE(window.state().sourcePath(), media_ / "movie.mkv");
            QVERIFY(window.isVisible());
        }
        {
            // The block above has ended, and its answerer with it, so there is just one timer left
            // to answer.
            const QuestionAnswerer cancel("Cancelar la traducción");
            sendDrop(window, {QUrl::fromLocalFile(both)});
            drainEvents();
            QCOMPARE(cancel.asked().size(), 1);
            // The new file takes over as soon as the question is answered; there is no wait for
            // the cancelled job to end.
            QCOMPARE(window.state().sourcePath(), media_ / "both.mkv");
            QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);

            window.jobPanel()->startButton()->click();
            QVERIFY(window.close());
            // The answerer counts over its whole life: one for the drop and one for closing.
            QCOMPARE(cancel.asked().size(), 2);
            QVERIFY(!window.isVisible());
            // The stopped job ends on its own time; only then does the state leave `working`.
            QTRY_VERIFY_WITH_TIMEOUT(window.state().phase().kind != Kind::working, patience);
        }
        // The first job may still have been winding down when the second began, so both have to be
        // gone before the window is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void nothingIsAskedWhenNoTranslationRuns() {
        Preferences preferences;
        MainWindow window(preferences, {.runJob = stalledRun});
        // Set to decline, so an unexpected question would be recorded, and would not leave the
        // test blocked by an open box.
        const QuestionAnswerer answerer("Seguir traduciendo");
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        // A file is loaded but no job has started, so another file may replace it without a
        // question.
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString((media_ / "both.mkv").string()))});
        drainEvents();
        QCOMPARE(window.state().sourcePath(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);

        // "Cancelar" in the panel is the user's own request: it does not ask again.
        window.jobPanel()->startButton()->click();
        QTest::mouseClick(window.jobPanel()->cancelButton(), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QVERIFY(window.close());
        // Covers the whole session: replacing the file, cancelling by button, and closing the
        // window.
        QVERIFY(answerer.asked().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void everyControlThatChangesTheJobIsDisabledWhileWorking() {
        Preferences preferences;
        MainWindow window(preferences, {.runJob = stalledRun});
        window.show();
        // This video already has a Spanish track, which makes the notice and its force switch
        // appear. Both are needed for the list below.
        window.state().load(media_ / "both.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobPanel& job = *window.jobPanel();
        OptionsPanel& options = *job.optionsPanel();
        // The advanced controls are opened first, so that they can be checked along with the rest.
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
                                                options.clearCacheButton()};
        // All have to be enabled beforehand, otherwise finding them disabled later would prove
        // nothing.
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));

        job.startButton()->click();
        // Waits for the report from stalledRun, after which the labels and the bar have their
        // final values for this phase.
        QTRY_COMPARE_WITH_TIMEOUT(window.state().stage(), JobStage::translating, patience);
        for (QWidget* control : controls)
            QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
        QCOMPARE(job.stageLabel()->text(), "Traduciendo");
        QCOMPARE(job.detailLabel()->fullText(), "1 de 2");
        // However long the detail grows (waits, estimates), it never widens the window.
        const int widest = window.minimumSizeHint().width();
        // Repeats a long notice eight times. The minimum width must stay the same, because the
        // label shortens its text instead of asking for more room.
        job.detailLabel()->setFullText("1 de 2" + QString("  ·  esperando al servicio, 60 s").repeated(8));
        QCOMPARE(window.minimumSizeHint().width(), widest);
        job.detailLabel()->setFullText("1 de 2");
        QCOMPARE(job.progressBar()->maximum(), 1000);
        // The bar counts in thousandths: progress 0.5 of 1000 is 500.
        QCOMPARE(job.progressBar()->value(), 500);
        QVERIFY(job.cancelButton()->isVisible() && job.cancelButton()->isEnabled());
        QVERIFY(!job.startButton()->isVisible() && !job.anotherButton()->isVisible());

        // A click on the other track does nothing while the job runs.
        const auto chosen = window.state().selectedTrack();
        // The second track in the file; its index is the key by which the row is found.
        const int64_t other = window.state().info()->tracks[1].index;
        QTest::mouseClick(job.trackList()->row(other), Qt::LeftButton);
        // The selection is compared with the value taken before the click, whichever track that
        // was.
        QCOMPARE(window.state().selectedTrack(), chosen);

        QTest::mouseClick(job.cancelButton(), Qt::LeftButton);
        // The panel returns to ready only once the job has ended; meanwhile one stop is enough.
        QVERIFY(!job.cancelButton()->isEnabled() || window.state().phase().kind == Kind::ready);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));
        QVERIFY(job.startButton()->isVisible());
        // The same click that was ignored during the job now selects the track, so the row itself
        // was working all along.
        QTest::mouseClick(job.trackList()->row(other), Qt::LeftButton);
        QCOMPARE(window.state().selectedTrack(), other);
        job.forceSwitch()->click();
        QVERIFY(window.state().force());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void theProbesScreenCancelsItAndASecondOpenReplacesIt() {
        Preferences preferences;
        // Holds the probe of slow.mkv so that the inspecting screen stays up; movie.mkv, opened
        // later, goes through. It is declared before the window because the lookup function keeps
        // a reference to it.
        const TalvoKit::Testing::HeldFFprobe probe(media_ / "held", "slow.mkv");
        MainWindow window(preferences,
                          {.locateFFmpeg = [&probe](const auto&) { return std::optional(probe.tools()); }});
        window.show();
        window.openFile(media_ / "slow.mkv");
        QCOMPARE(window.currentScreen(), window.inspectingView());
        // Cancelling makes sense once the probe is really running; before that the test would
        // check something else.
        QTRY_VERIFY_WITH_TIMEOUT(probe.entered(), patience);
        QVERIFY(window.inspectingView()->findChild<QLabel*>()->text() == "Analizando el archivo…");
        auto* cancel = window.inspectingView()->findChild<QPushButton*>(QStringLiteral("cancelProbe"));
        QVERIFY(cancel != nullptr && cancel->isVisible());
        QCOMPARE(cancel->text(), "Cancelar");
        QTest::mouseClick(cancel, Qt::LeftButton);
        QCOMPARE(window.currentScreen(), window.dropZone());
        // The screen changes at once, but the probe needs a moment to end. Until then it must not
        // be taken for the second one below.
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningProbes(), patience);
        // A cancelled probe leaves no file behind, as if none had been opened.
        QVERIFY(!window.state().sourcePath());

        // Clears the mark left by the first run, so that entered() below can be true only because
        // of the second one.
        fs::remove(media_ / "held" / "entered");
        window.openFile(media_ / "slow.mkv");
        QTRY_VERIFY_WITH_TIMEOUT(probe.entered(), patience);
        // No question is asked and no cancel is needed: a probe has no work worth keeping, so the
        // new file simply replaces it.
        window.openFile(media_ / "movie.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobPanel(), patience);
        QCOMPARE(window.state().sourcePath(), media_ / "movie.mkv");
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningProbes(), patience);
        // Looked at again after the replaced probe has ended, because its late result must not
        // pull the window away from the new file.
        QCOMPARE(window.currentScreen(), window.jobPanel());
    }

    void aBitmapOnlyFileOffersNothingToTranslate() {
        Preferences preferences;
        // A local copy, so the lambda holds the path by value and does not depend on `this`.
        const fs::path fakeProbe = fakeProbe_;
        MainWindow window(preferences, {.locateFFmpeg = [fakeProbe](const auto&) {
                              // Takes the real tools and replaces ffprobe alone. The result is
                              // used without a check, so ffmpeg has to be installed.
                              auto tools = FFmpeg::locate(std::nullopt);
                              tools->ffprobe = fakeProbe;
                              return tools;
                          }});
        window.show();
        window.state().load(media_ / "disc.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobPanel& job = *window.jobPanel();
        // Nothing is preselected, because neither track can be translated as text.
        QVERIFY(!window.state().selectedTrack());
        // The report gives 5400 seconds, which is 1:30:00.
        QVERIFY(job.fileDetails()->text().endsWith("1:30:00  ·  2 pistas de subtítulos"));
        // These are the stream indexes in the prepared report, one for each of the two image
        // codecs.
        for (const int64_t index : {2, 3}) {
            QWidget* row = job.trackList()->row(index);
            if (row == nullptr)
                QFAIL("no row for the track");
            QVERIFY(row->graphicsEffect() != nullptr);
            const auto* ocr = row->findChild<QLabel*>("ocr");
            if (ocr == nullptr)
                QFAIL("the row has no OCR label");
            QCOMPARE(ocr->text(), "necesita OCR");
            QTest::mouseClick(row, Qt::LeftButton);
            // Checked after each click, so a row that could be chosen is caught at once.
            QVERIFY(!window.state().selectedTrack());
        }
        QVERIFY(job.startButton()->isVisible());
        // The button stays in sight but cannot be pressed, since there is no track to work on.
        QVERIFY(!job.startButton()->isEnabled());
    }

    void aSubtitleFileShowsItsCuesInPlaceOfTheTrackList() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        // The name matters here: "en" and "sdh" are parts that the output name is built from.
        Files::write(media_ / "Show.en.sdh.srt", Files::readAll(media_ / "english.srt"));
        window.state().load(media_ / "Show.en.sdh.srt", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobPanel(), patience);

        JobPanel& job = *window.jobPanel();
        // A subtitle file has no tracks to choose between, so its summary takes the place of the
        // list.
        QVERIFY(!job.trackList()->isVisible());
        QVERIFY(job.subtitleSummary()->isVisible());
        QCOMPARE(job.subtitleSummary()->text(), "SubRip  ·  2 subtítulos  ·  inglés");
        QVERIFY2(job.fileDetails()->text().endsWith("  ·  SubRip  ·  2 subtítulos  ·  inglés"),
                 qPrintable(job.fileDetails()->text()));
        // Writing a separate subtitle file and marking a default track are choices about a video,
        // so both are hidden.
        QVERIFY(!job.optionsPanel()->sidecarRow()->isVisible());
        QVERIFY(!job.optionsPanel()->makeDefaultSwitch()->isVisible());
        // "en" becomes "es" while "sdh" stays, because the descriptions are still in the text.
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "Show.es.sdh.srt");
        job.optionsPanel()->stripSDHSwitch()->click();
        // With the descriptions taken out, "sdh" would no longer be true and leaves the name.
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "Show.es.srt");

        QTest::mouseClick(job.startButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(job.elapsedLabel()->isVisible(), patience);
        QVERIFY(fs::exists(media_ / "Show.es.srt"));
        // init() would not remove this one, since its name has no ".es." in it.
        fs::remove(media_ / "Show.en.sdh.srt");
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void theSidecarSwitchIsAStoredPreferenceThatMovesTheOutput() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobPanel(), patience);
        OptionsPanel& options = *window.jobPanel()->optionsPanel();
        QVERIFY(options.sidecarRow()->isVisible());
        // Off by default, so the first click turns it on.
        QVERIFY(!options.sidecarSwitch()->isChecked());
        options.sidecarSwitch()->click();
        // Asks a new Preferences object, which proves that the value went into the store and not
        // just into the one used by the window.
        QVERIFY(Preferences().sidecar());
        QCOMPARE(options.outputName()->fullText(), "movie.es.srt");
    }

    void dropsAreFilteredByExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loads");
        // The same contents as movie.mkv under a name in capitals, so comparing extensions must
        // ignore case.
        QTest::newRow("MKV in capitals") << "MOVIE.MKV" << true;
        QTest::newRow("mkv") << "movie.mkv" << true;
        // A real video all the same; the list of accepted extensions decides, not the contents.
        QTest::newRow("mpg") << "clip.mpg" << false;
        QTest::newRow("text") << "notes.txt" << false;
        QTest::newRow("SubRip") << "english.srt" << true;
    }
    void dropsAreFilteredByExtension() {
        QFETCH(QString, file);
        QFETCH(bool, loads);
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        const fs::path path = media_ / file.toStdString();
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString(path.string()))});
        // The drop has been handled by now, but the load it asked for is still queued; this runs
        // it.
        drainEvents();
        if (loads) {
            QCOMPARE(window.state().sourcePath(), path);
            // Lets the probe finish, so that it does not outlive the window at the end of the row.
            QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        } else {
            QCOMPARE(window.state().phase().kind, Kind::idle);
            // A refused file leaves no trace: there is no path, no error screen and no change of
            // phase.
            QVERIFY(!window.state().sourcePath());
            QCOMPARE(window.currentScreen(), window.dropZone());
        }
    }

    void aDropOfSeveralFilesUsesOnlyTheFirst() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        // The second file would be accepted, yet nothing loads: a refused first file is not passed
        // over in favour of the next.
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString((media_ / "notes.txt").string())),
                          QUrl::fromLocalFile(QString::fromStdString((media_ / "movie.mkv").string()))});
        drainEvents();
        QCOMPARE(window.state().phase().kind, Kind::idle);
        sendDrop(window, {QUrl::fromLocalFile(QString::fromStdString((media_ / "both.mkv").string())),
                          QUrl::fromLocalFile(QString::fromStdString((media_ / "movie.mkv").string()))});
        drainEvents();
        // Both files are acceptable here, so the order alone decides.
        QCOMPARE(window.state().sourcePath(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
    }

    void failureWithoutAFileOffersNoRetry() {
        Preferences preferences;
        // A lookup that finds nothing, as on a computer without ffmpeg.
        MainWindow window(preferences, {.locateFFmpeg = [](const auto&) { return std::optional<FFmpeg>(); }});
        window.show();
        const QString missing = QString::fromStdString(TalvoKit::PlatformWords::ffmpegNotFound());
        // The user is told on the start screen already, before choosing a file.
        QVERIFY(window.dropZone()->ffmpegRow()->isVisible());
        QCOMPARE(window.dropZone()->ffmpegText()->text(), missing);

        window.state().load(media_ / "movie.mkv", preferences);
        // No waiting: without the tools there is no probe to start, so the failure appears during
        // load() itself.
        QCOMPARE(window.currentScreen(), window.failureView());
        FailureView& failure = *window.failureView();
        QCOMPARE(failure.messageLabel()->text(), missing);
        // The text can be selected, so that the user can copy it.
        QVERIFY(failure.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(failure.settingsButton()->isVisible());
        QVERIFY(failure.resetButton()->isVisible());
        QVERIFY(!failure.retryButton()->isVisible());
        QCOMPARE(failure.settingsButton()->height(), failure.resetButton()->height());
        QCOMPARE(failure.retryButton()->height(), failure.resetButton()->height());
        // Return triggers "Empezar de nuevo", the default button, wherever the focus is on the screen.
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // A label does not act on Return, so the key has to find the default button from there.
        failure.messageLabel()->setFocus();
        QTest::keyClick(failure.messageLabel(), Qt::Key_Return);
        QCOMPARE(window.currentScreen(), window.dropZone());
    }

    void failureWithAFileRetriesIt() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        // An accepted extension with contents that are not a video, so the file gets as far as the
        // probe and fails there.
        Files::write(media_ / "broken.mkv", "not a video");
        window.state().load(media_ / "broken.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.failureView(), patience);
        QVERIFY(window.failureView()->retryButton()->isVisible());
        // The path stays the same and the contents become valid. Retrying has to read the file
        // again for the next check to pass.
        fs::copy_file(media_ / "movie.mkv", media_ / "broken.mkv", fs::copy_options::overwrite_existing);
        window.failureView()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        // The retry used the remembered path; nobody chose the file a second time.
        QCOMPARE(window.state().sourcePath(), media_ / "broken.mkv");
    }

    void theSettingsOpenFromEveryPlaceAndAgainAfterClosing() {
        DoravIVAApp app;
        MainWindow& window = app.window();
        window.show();
        auto* menuItem = window.menuBar()->findChild<QAction*>(QStringLiteral("settingsMenuItem"));
        QVERIFY(menuItem != nullptr);
        // The second round shows that closing leaves the window able to open the dialog again.
        for (int round = 0; round < 2; ++round) {
            menuItem->trigger();
            QVERIFY(window.settings() != nullptr);
            QVERIFY(window.settings()->isVisible());
            QVERIFY(window.settings()->isModal() || window.settings()->windowModality() != Qt::NonModal);
            window.settings()->close();
            // The dialog goes away a little after close(), so the pointer becomes null later, and
            // reopening waits for that.
            QTRY_VERIFY(window.settings() == nullptr);
        }
        // The toolbar action is a different entry to the same dialog and is tried separately from
        // the menu item.
        window.settingsAction()->trigger();
        QVERIFY(window.settings() != nullptr);
        window.settings()->close();
        QTRY_VERIFY(window.settings() == nullptr);
    }

    void aFileOpenedBeforeTheWindowExistsIsLoadedWhenItShows() {
        DoravIVAApp app;
        MainWindow& window = app.window();
        app.openFiles({media_ / "movie.mkv", media_ / "both.mkv", media_ / "notes.txt"});
        drainEvents();
        // The request is kept until the window shows, even though the queued calls have run.
        QVERIFY(!window.state().sourcePath());
        window.show();
        // The first of the three files is loaded during show(), and the others are left out.
        QCOMPARE(window.state().sourcePath(), media_ / "movie.mkv");

        // A later request is taken as soon as it arrives.
        app.openFiles({media_ / "both.mkv"});
        drainEvents();
        QCOMPARE(window.state().sourcePath(), media_ / "both.mkv");
        app.openFiles({});
        drainEvents();
        // An empty request leaves the current file where it is.
        QCOMPARE(window.state().sourcePath(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
    }

    void theMenusOfferOpenSettingsAndHelpWithMnemonicsButNoNewWindow() {
        DoravIVAApp app;
        app.preferences().setProvider(Provider::echo());
        QStringList items;
        QAction* open = nullptr;
        // Filled in by the loop below; a pointer that is still null afterwards means that the menu
        // item is missing.
        QAction* settings = nullptr;
        QAction* help = nullptr;
        for (QAction* menu : app.window().menuBar()->actions()) {
            // The menus in the bar need a mnemonic of their own, apart from those of their items.
            QVERIFY2(menu->text().contains('&'), qPrintable(menu->text()));
            QStringList mnemonics;
            for (QAction* item : menu->menu()->actions()) {
                if (item->isSeparator())
                    continue;
                // Works on a copy without the mark, so names can be compared as the user reads
                // them.
                const QString text = QString(item->text()).remove('&');
                items << text;
                // Every item has its own underlined letter within its menu.
                const qsizetype mark = item->text().indexOf('&');
                QVERIFY2(mark >= 0, qPrintable(item->text()));
                // The letter after "&" is the one Qt underlines. It is lowered because Alt
                // shortcuts do not tell capitals apart.
                const QString letter = item->text().mid(mark + 1, 1).toLower();
                // The list begins empty for each menu, so the same letter may be used in two
                // different menus.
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
        // Lists every item found, so a failure shows what the menus really contained.
        if (open == nullptr || settings == nullptr || help == nullptr)
            QFAIL(qPrintable(items.join(", ")));
        QCOMPARE(items.first(), "Abrir…");
        QCOMPARE(open->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
        // The stem covers both "Nuevo" and "Nueva": there is one window and no command for
        // another.
        for (const QString& item : items)
            QVERIFY2(!item.contains("Nuev"), qPrintable(item));
        QCOMPARE(QString(DoravIVAApp::helpAddress), "https://ffmpeg.org/download.html");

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
        // Looks up texts by Qt's own class names, with the "&" as part of the key. Three classes
        // are tried because each has its own entries in the catalogue.
        QCOMPARE(QCoreApplication::translate("QFileDialog", "&Open"), "&Abrir");
        QCOMPARE(QCoreApplication::translate("QWidgetTextControl", "&Copy"), "&Copiar");
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancelar");
    }

    void commandLineFilesBecomeAbsolutePaths() {
        // Five arguments give three files: the program name is skipped and the web address is
        // dropped.
        const auto files =
            DoravIVAApp::filesFromArguments({"doraviva", "película.mkv", "/videos/a b.mp4",
                                             "file:///videos/c%20d.mkv", "https://example.com/x.mkv"});
        QCOMPARE(files.size(), 3U);
        // A relative name is resolved against the current folder, so it still means the same file
        // if another process receives it.
        QCOMPARE(files[0], fs::current_path() / "película.mkv");
        QCOMPARE(files[1], fs::path("/videos/a b.mp4"));
        // The file URL is decoded, so %20 becomes a space.
        QCOMPARE(files[2], fs::path("/videos/c d.mkv"));
    }

    void aSecondLaunchHandsItsFileToTheFirst() {
        // A name inside the sandbox, so the test cannot reach a copy of the program that the user
        // has open.
        const QString name = QString::fromStdString((fs::path(sandbox_.toStdString()) / "instance").string());
        SingleInstance running(name);
        // False tells the caller that there is no running copy and that it should start up itself.
        QVERIFY(!running.handOver(std::nullopt)); // nobody listens yet
        QVERIFY(running.listen());
        // Two signals are watched because a launch may bring a file or merely ask for the window.
        QSignalSpy received(&running, &SingleInstance::fileReceived);
        QSignalSpy activated(&running, &SingleInstance::activated);

        const SingleInstance second(name);
        // Any byte a file name may hold arrives intact, a line break included.
        QVERIFY(second.handOver(media_ / "película\nnueva.mkv"));
        // Both ends live in this process, so the message arrives when the event loop runs, which
        // the retrying compare sees to.
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<fs::path>(), media_ / "película\nnueva.mkv");
        // A file brings the window forward too, so one launch gives one signal of each kind.
        QCOMPARE(activated.count(), 1);

        QVERIFY(second.handOver(std::nullopt));
        QTRY_COMPARE(activated.count(), 2);
        // A launch without a file activates the window and does not report an empty path.
        QCOMPARE(received.count(), 1);

        // A launch that lost the race to listen leaves the running one's socket alone.
        SingleInstance late(name);
        QVERIFY(!late.listen());
        QVERIFY(second.handOver(media_ / "otra.mkv"));
        // The message still reaches `running`, so the failed listen() neither took over nor
        // removed its socket.
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.last().first().value<fs::path>(), media_ / "otra.mkv");
    }

private:
    QString sandbox_;
    // Set in initTestCase and shared by all the tests; init() removes just the translated outputs
    // from it.
    fs::path media_;
    fs::path fakeProbe_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(MainWindowWidgetTests)

#include "MainWindowWidgetTests.moc"
