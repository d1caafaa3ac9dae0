#include "DoravIVA/Desktop/OpenFileRelay.h"
#include "DoravIVA/Desktop/SettingsPresenter.h"
#include "DoravIVA/Desktop/SingleInstance.h"
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/JobPanel/JobView.h"
#include "DoravIVA/JobPanel/Notice.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/ResultPanel.h"
#include "DoravIVA/JobPanel/TrackList.h"
#include "DoravIVA/MainWindow/ContentView.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/FailureView.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsView.h"
#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Stepper.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "Support/Sandbox.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolBar>
#include <QToolButton>
#include <QtTest>
#include <condition_variable>
#include <mutex>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using Kind = AppState::Phase::Kind;

namespace {

/// Generous: these waits end as soon as the condition holds; the limit only catches a hang.
constexpr int patience = 120000;

void ffmpegMust(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-y", "-v", "error"});
    const auto tools = FFmpeg::locate(std::nullopt);
    if (!tools)
        QFAIL("ffmpeg and ffprobe must be installed for these tests");
    const auto result = Shell::run(tools->ffmpeg, arguments);
    QVERIFY2(result.ok(), result.stderrText.c_str());
}

/// A job that stops in the middle of its translation until it is cancelled, like one waiting on
/// a slow server.
JobResult stalledRun(const TranslationJob&, const fs::path&, const TranslationJob::UpdateHandler& onUpdate,
                     std::stop_token stop) {
    onUpdate({.stage = JobStage::translating, .detail = "1 de 2", .progress = 0.5});
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
    throw CancellationError();
}

void sendDrop(QWidget& window, const QList<QUrl>& urls) {
    QMimeData data;
    data.setUrls(urls);
    const QPointF where(window.width() / 2.0, window.height() / 2.0);
    QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &enter);
    QDropEvent drop(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &drop);
}

/// Runs the calls queued so far, such as the load that an accepted drop schedules.
void drainEvents() {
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
        QVERIFY(Preferences().fileName().startsWith(sandbox_));
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        Files::write(media_ / "english.srt", "1\n00:00:00,500 --> 00:00:01,000\nHello there.\n\n"
                                             "2\n00:00:01,200 --> 00:00:01,800\nGood night.\n");
        Files::write(media_ / "spanish.srt", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n");
        const std::vector<std::string> video = {"-f", "lavfi", "-i", "color=black:s=32x32:r=5:d=2"};
        auto english = video;
        english.insert(english.end(),
                       {"-i", (media_ / "english.srt").string(), "-map", "0", "-map", "1", "-c:v", "mpeg4",
                        "-c:s", "srt", "-metadata:s:s:0", "language=eng", (media_ / "movie.mkv").string()});
        ffmpegMust(english);
        auto both = video;
        both.insert(both.end(),
                    {"-i", (media_ / "english.srt").string(), "-i", (media_ / "spanish.srt").string(), "-map",
                     "0", "-map", "1", "-map", "2", "-c:v", "mpeg4", "-c:s", "srt", "-metadata:s:s:0",
                     "language=eng", "-metadata:s:s:1", "language=spa", (media_ / "both.mkv").string()});
        ffmpegMust(both);
        fs::copy_file(media_ / "movie.mkv", media_ / "MOVIE.MKV");
        fs::copy_file(media_ / "movie.mkv", media_ / "clip.mpg");
        Files::write(media_ / "notes.txt", "not a video");

        // ffprobe's report of a disc rip whose two subtitle tracks are both images.
        Files::write(
            media_ / "bitmaps.json",
            R"({"streams":[)"
            R"({"index":2,"codec_name":"hdmv_pgs_subtitle","codec_type":"subtitle","tags":{"language":"eng"}},)"
            R"({"index":3,"codec_name":"dvd_subtitle","codec_type":"subtitle","tags":{"language":"eng"}}],)"
            R"("format":{"duration":"5400.0"}})");
        fakeProbe_ = media_ / "ffprobe";
        Files::write(fakeProbe_, "#!/bin/sh\ncat '" + (media_ / "bitmaps.json").string() + "'\n");
        fs::permissions(fakeProbe_, fs::perms::owner_all);
        Files::write(media_ / "disc.mkv", "a disc rip");
    }

    void init() {
        Testing::Sandbox::clearSettings();
        Preferences preferences;
        preferences.setProvider(Provider::echo());
        for (const auto& entry : fs::directory_iterator(media_))
            if (entry.path().string().find(".es.") != std::string::npos)
                fs::remove(entry.path());
        OpenFileRelay::shared().take();
    }

    void shellHasTheTitleMinimumSizeAndSettingsButton() {
        Preferences preferences;
        ContentView window(preferences);
        QCOMPARE(window.windowTitle(), "DoravIVA");
        QCOMPARE(window.minimumSize(), QSize(620, 560));
        QCOMPARE(window.settingsAction()->text(), "Ajustes");
        QCOMPARE(window.settingsAction()->toolTip(), "Elegir el motor de traducción");
        window.show();
        QCOMPARE(window.currentScreen(), window.dropZone());
        QVERIFY(window.state().ffmpegReady());
        QVERIFY(!window.dropZone()->ffmpegRow()->isVisible());
    }

    void fullJobWithTheOfflineEngine() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QCOMPARE(window.currentScreen(), window.inspectingView());
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobView(), patience);

        JobView& job = *window.jobView();
        QCOMPARE(window.state().phase().kind, Kind::ready);
        QCOMPARE(job.fileName()->fullText(), "movie.mkv");
        QVERIFY2(job.fileDetails()->text().endsWith("  ·  0:02  ·  1 pista de subtítulos"),
                 qPrintable(job.fileDetails()->text()));
        QVERIFY(job.spanishNotice() == nullptr);
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "movie.es.mkv");
        QCOMPARE(job.engineSummary()->text(),
                 QString::fromStdString(preferences.engineConfiguration().summary()));
        QVERIFY(job.startButton()->isVisible());
        QVERIFY(job.startButton()->isEnabled());
        QCOMPARE(job.startButton()->text(), "Traducir al español");

        QTest::mouseClick(job.startButton(), Qt::LeftButton);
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
        QCOMPARE(job.revealButton()->text(), "Mostrar en Finder");
        QVERIFY(job.resultPanel()->isVisible());
        QCOMPARE(job.resultPanel()->rowLabels(), QStringList({"Subtítulos", "Archivo"}));
        QVERIFY(fs::exists(media_ / "movie.es.mkv"));
        QVERIFY(job.closeButton()->isEnabled());

        QCOMPARE(job.anotherButton()->text(), "Traducir otro");
        QTest::mouseClick(job.anotherButton(), Qt::LeftButton);
        QCOMPARE(window.state().phase().kind, Kind::idle);
        QCOMPARE(window.currentScreen(), window.dropZone());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void everyControlThatChangesTheJobIsDisabledWhileWorking() {
        Preferences preferences;
        ContentView window(preferences, {.runJob = stalledRun});
        window.show();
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
                                                options.clearCacheButton()};
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));

        job.startButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().stage(), JobStage::translating, patience);
        for (QWidget* control : controls)
            QVERIFY2(!control->isEnabled(), qPrintable(control->metaObject()->className()));
        QCOMPARE(job.stageLabel()->text(), "Traduciendo");
        QCOMPARE(job.detailLabel()->text(), "1 de 2");
        QCOMPARE(job.progressBar()->maximum(), 1000);
        QCOMPARE(job.progressBar()->value(), 500);
        QVERIFY(job.cancelButton()->isVisible() && job.cancelButton()->isEnabled());
        QVERIFY(!job.startButton()->isVisible() && !job.anotherButton()->isVisible());

        // A click on the other track does nothing while the job runs.
        const auto chosen = window.state().selectedTrack();
        const int64_t other = window.state().info()->tracks[1].index;
        QTest::mouseClick(job.trackList()->row(other), Qt::LeftButton);
        QCOMPARE(window.state().selectedTrack(), chosen);

        QTest::mouseClick(job.cancelButton(), Qt::LeftButton);
        QCOMPARE(window.state().phase().kind, Kind::ready);
        for (QWidget* control : controls)
            QVERIFY2(control->isEnabled(), qPrintable(control->metaObject()->className()));
        QVERIFY(job.startButton()->isVisible());
        QTest::mouseClick(job.trackList()->row(other), Qt::LeftButton);
        QCOMPARE(window.state().selectedTrack(), other);
        job.forceSwitch()->click();
        QVERIFY(window.state().force());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void aBitmapOnlyFileOffersNothingToTranslate() {
        Preferences preferences;
        const fs::path fakeProbe = fakeProbe_;
        ContentView window(preferences, {.locateFFmpeg = [fakeProbe](const auto&) {
                               auto tools = FFmpeg::locate(std::nullopt);
                               tools->ffprobe = fakeProbe;
                               return tools;
                           }});
        window.show();
        window.state().load(media_ / "disc.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobView& job = *window.jobView();
        QVERIFY(!window.state().selectedTrack());
        QVERIFY(job.fileDetails()->text().endsWith("1:30:00  ·  2 pistas de subtítulos"));
        for (const int64_t index : {2, 3}) {
            QWidget* row = job.trackList()->row(index);
            QVERIFY(row != nullptr);
            QVERIFY(row->graphicsEffect() != nullptr);
            QCOMPARE(row->findChild<QLabel*>("ocr")->text(), "necesita OCR");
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
        Files::write(media_ / "Show.en.sdh.srt", Files::readAll(media_ / "english.srt"));
        window.state().load(media_ / "Show.en.sdh.srt", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.jobView(), patience);

        JobView& job = *window.jobView();
        QVERIFY(!job.trackList()->isVisible());
        QVERIFY(job.subtitleSummary()->isVisible());
        QCOMPARE(job.subtitleSummary()->text(), "SubRip  ·  2 subtítulos  ·  inglés");
        QVERIFY2(job.fileDetails()->text().endsWith("  ·  SubRip  ·  2 subtítulos  ·  inglés"),
                 qPrintable(job.fileDetails()->text()));
        QVERIFY(!job.optionsPanel()->sidecarRow()->isVisible());
        QVERIFY(!job.optionsPanel()->makeDefaultSwitch()->isVisible());
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "Show.es.sdh.srt");
        job.optionsPanel()->stripSDHSwitch()->click();
        QCOMPARE(job.optionsPanel()->outputName()->fullText(), "Show.es.srt");

        QTest::mouseClick(job.startButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(job.elapsedLabel()->isVisible(), patience);
        QVERIFY(fs::exists(media_ / "Show.es.srt"));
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
        QVERIFY(Preferences().sidecar());
        QCOMPARE(options.outputName()->fullText(), "movie.es.srt");
    }

    void dropsAreFilteredByExtension_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("loads");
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
            QCOMPARE(window.state().sourceURL(), path);
            QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        } else {
            QCOMPARE(window.state().phase().kind, Kind::idle);
            QVERIFY(!window.state().sourceURL());
            QCOMPARE(window.currentScreen(), window.dropZone());
        }
    }

    void aDropOfSeveralFilesUsesOnlyTheFirst() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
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
        ContentView window(preferences,
                           {.locateFFmpeg = [](const auto&) { return std::optional<FFmpeg>(); }});
        window.show();
        const QString missing =
            "No encuentro ffmpeg. Instalalo con «brew install ffmpeg» o indicá su carpeta en Ajustes.";
        QVERIFY(window.dropZone()->ffmpegRow()->isVisible());
        QCOMPARE(window.dropZone()->ffmpegText()->text(), missing);

        window.state().load(media_ / "movie.mkv", preferences);
        QCOMPARE(window.currentScreen(), window.failureView());
        FailureView& failure = *window.failureView();
        QCOMPARE(failure.messageLabel()->text(), missing);
        QVERIFY(failure.messageLabel()->textInteractionFlags() & Qt::TextSelectableByMouse);
        QVERIFY(failure.settingsButton()->isVisible());
        QVERIFY(failure.resetButton()->isVisible());
        QVERIFY(!failure.retryButton()->isVisible());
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
        Files::write(media_ / "broken.mkv", "not a video");
        window.state().load(media_ / "broken.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.currentScreen(), window.failureView(), patience);
        QVERIFY(window.failureView()->retryButton()->isVisible());
        fs::copy_file(media_ / "movie.mkv", media_ / "broken.mkv", fs::copy_options::overwrite_existing);
        window.failureView()->retryButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QCOMPARE(window.state().sourceURL(), media_ / "broken.mkv");
    }

    void theSettingsOpenFromEveryPlaceAndAgainAfterClosing() {
        Preferences preferences;
        ContentView window(preferences);
        window.show();
        for (int round = 0; round < 2; ++round) {
            SettingsPresenter::shared().setPresented(true);
            QVERIFY(!SettingsPresenter::shared().isPresented());
            QVERIFY(window.settings() != nullptr);
            QVERIFY(window.settings()->isVisible());
            QVERIFY(window.settings()->isModal() || window.settings()->windowModality() != Qt::NonModal);
            window.settings()->close();
            QTRY_VERIFY(window.settings() == nullptr);
        }
        window.settingsAction()->trigger();
        QVERIFY(window.settings() != nullptr);
        window.settings()->close();
        QTRY_VERIFY(window.settings() == nullptr);
    }

    void aFileOpenedBeforeTheWindowExistsIsLoadedWhenItShows() {
        DoravIVAApp::openFiles({media_ / "movie.mkv", media_ / "both.mkv", media_ / "notes.txt"});
        drainEvents();
        QCOMPARE(OpenFileRelay::shared().pending(), media_ / "movie.mkv");
        Preferences preferences;
        ContentView window(preferences);
        QVERIFY(!window.state().sourceURL());
        window.show();
        QCOMPARE(window.state().sourceURL(), media_ / "movie.mkv");
        QVERIFY(!OpenFileRelay::shared().pending());

        // A later request is taken as soon as it arrives.
        DoravIVAApp::openFiles({media_ / "both.mkv"});
        drainEvents();
        QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
        DoravIVAApp::openFiles({});
        drainEvents();
        QCOMPARE(window.state().sourceURL(), media_ / "both.mkv");
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
    }

    void theMenusOfferSettingsAndHelpButNoNewWindow() {
        DoravIVAApp app;
        app.preferences().setProvider(Provider::echo());
        QStringList items;
        QAction* settings = nullptr;
        QAction* help = nullptr;
        for (QAction* menu : app.window().menuBar()->actions())
            for (QAction* item : menu->menu()->actions()) {
                items << item->text();
                if (item->text() == "Ajustes…")
                    settings = item;
                if (item->text() == "Ayuda de DoravIVA")
                    help = item;
            }
        QVERIFY2(settings != nullptr && help != nullptr, qPrintable(items.join(", ")));
        QCOMPARE(settings->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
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
        const QString name = QString::fromStdString((fs::path(sandbox_.toStdString()) / "instance").string());
        SingleInstance running(name);
        QVERIFY(!running.handOver(std::nullopt)); // nobody listens yet
        QVERIFY(running.listen());
        QSignalSpy received(&running, &SingleInstance::fileReceived);
        QSignalSpy activated(&running, &SingleInstance::activated);

        const SingleInstance second(name);
        // Any byte a file name may hold arrives intact, a line break included.
        QVERIFY(second.handOver(media_ / "película\nnueva.mkv"));
        QTRY_COMPARE(received.count(), 1);
        QCOMPARE(received.first().first().value<fs::path>(), media_ / "película\nnueva.mkv");
        QCOMPARE(activated.count(), 1);

        QVERIFY(second.handOver(std::nullopt));
        QTRY_COMPARE(activated.count(), 2);
        QCOMPARE(received.count(), 1);

        // A launch that lost the race to listen leaves the running one's socket alone.
        SingleInstance late(name);
        QVERIFY(!late.listen());
        QVERIFY(second.handOver(media_ / "otra.mkv"));
        QTRY_COMPARE(received.count(), 2);
        QCOMPARE(received.last().first().value<fs::path>(), media_ / "otra.mkv");
    }

private:
    QString sandbox_;
    fs::path media_;
    fs::path fakeProbe_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(ContentViewWidgetTests)

#include "ContentViewWidgetTests.moc"
