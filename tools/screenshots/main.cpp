// Renders every screen of the application to PNG files for review, offscreen, against a private
// settings store and small videos made with ffmpeg by the tests' sample-media builder. Usage:
// doraviva-screenshots <folder>
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/WarningsPanel.h"
#include "DoravIVA/MainWindow/CancelRunQuestion.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/MainWindow.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsDialog.h"
#include "DoravIVA/Widgets/SymbolIcon.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "Support/UntilStopped.h"
#include "TalvoKit/Platform/Files.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QThread>
#include <array>
#include <cstdio>
#include <functional>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using Kind = AppState::Phase::Kind;

namespace {

bool waitFor(const std::function<bool()>& condition, int milliseconds = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(5);
    }
    return true;
}

void settle() {
    for (int i = 0; i < 10; ++i) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

/// `settled` false grabs the screen as it is, before queued work (such as a probe) runs.
bool save(QWidget& widget, const QDir& folder, const QString& name, bool settled = true) {
    if (settled)
        settle();
    const QString path = folder.filePath(name + ".png");
    if (!widget.grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

void scrollToEnd(MainWindow& window) {
    settle();
    for (auto* scroll : window.jobPanel()->findChildren<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

/// A three-minute video with an English track, an English SDH track and a forced Spanish one.
fs::path makeVideo(const fs::path& folder) {
    std::string english;
    for (int i = 0; i < 40; ++i) {
        const auto stamp = [](int second) {
            std::array<char, 32> text{};
            std::snprintf(text.data(), text.size(), "00:%02d:%02d,000", second / 60, second % 60);
            return std::string(text.data());
        };
        english += std::to_string(i + 1) + "\n" + stamp(i * 4) + " --> " + stamp(i * 4 + 2) +
                   "\nLine number " + std::to_string(i + 1) + ".\n\n";
    }
    Files::write(folder / "english.srt", english);
    Files::write(folder / "spanish.srt", "1\n00:00:01,000 --> 00:00:02,000\nCARTEL\n");
    return TalvoKit::Testing::SampleVideo()
        .seconds(180)
        .frameSize("64x36")
        .track({.file = folder / "english.srt", .language = "eng", .title = "Inglés"})
        .track({.file = folder / "english.srt",
                .language = "eng",
                .title = "Inglés SDH",
                .disposition = "hearing_impaired"})
        .track(
            {.file = folder / "spanish.srt", .language = "spa", .title = "Carteles", .disposition = "forced"})
        .write(folder / "La noche más larga (2019).mkv");
}

/// A short video that already has a complete Spanish track beside the English one.
fs::path makeBilingualVideo(const fs::path& folder) {
    return TalvoKit::Testing::SampleVideo()
        .seconds(20)
        .frameSize("64x36")
        .subtitleCodec("mov_text")
        .track({.file = folder / "english.srt", .language = "eng"})
        .track({.file = folder / "english.srt", .language = "spa"})
        .write(folder / "Documental.mp4");
}

/// Holds a job in the middle of its translation until it is stopped.
JobResult stalledRun(const TranslationJob& /*job*/, const fs::path& /*source*/,
                     const TranslationJob::UpdateHandler& onUpdate, const std::stop_token& stop) {
    onUpdate({.stage = JobStage::translating, .detail = "17 de 40 subtítulos", .progress = 0.42});
    TalvoKit::Testing::blockUntilStopped(stop);
}

/// The real job, with the kind of warnings a long film leaves behind.
JobResult runWithWarnings(const TranslationJob& job, const fs::path& source,
                          const TranslationJob::UpdateHandler& onUpdate, const std::stop_token& stop) {
    JobResult result = job.run(source, onUpdate, stop);
    for (int i = 1; i <= 34; ++i)
        result.warnings.push_back("El subtítulo " + std::to_string(i * 7) +
                                  " quedó sin traducir: el motor devolvió un bloque vacío.");
    result.failedLines = 3;
    return result;
}

/// The real job, with the tokens a paid engine would have reported.
JobResult runWithTokens(const TranslationJob& job, const fs::path& source,
                        const TranslationJob::UpdateHandler& onUpdate, const std::stop_token& stop) {
    JobResult result = job.run(source, onUpdate, stop);
    result.tokens = {.input = 48210, .output = 39876, .cachedInput = 12000};
    return result;
}

/// The sample files the screens open.
struct Samples {
    fs::path video;
    fs::path bilingual;
    fs::path notVideo;
};

/// The job panel from ready to finished, with the question a run in progress asks, and the
/// failure screen.
bool shootJobScreens(Preferences& preferences, const QDir& output, const Samples& samples) {
    bool ok = true;
    const fs::path& video = samples.video;
    const fs::path& bilingual = samples.bilingual;
    {
        MainWindow window(preferences, {.runJob = stalledRun});
        window.setAnimated(false);
        window.show();
        window.state().load(video, preferences);
        ok &= save(window, output, "03-inspecting", false);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::ready; });
        ok &= save(window, output, "04-job-ready");
        preferences.setStripSDH(true);
        window.jobPanel()->optionsPanel()->setShowAdvanced(true);
        scrollToEnd(window);
        ok &= save(window, output, "04b-job-ready-all-options");
        preferences.setStripSDH(false);
        window.jobPanel()->optionsPanel()->setShowAdvanced(false);
        window.state().start(preferences);
        ok &= waitFor([&] { return window.state().stage() == JobStage::translating; });
        ok &= save(window, output, "05-job-working");
        // What a drop or a close during the run asks first.
        CancelRunQuestion question(&window);
        question.show();
        ok &= save(question, output, "05b-cancel-run-question");
        question.close();
        window.state().cancel();
        ok &= waitFor([&] { return !window.state().hasRunningJobs(); });
    }
    {
        MainWindow window(preferences);
        window.setAnimated(false);
        window.show();
        window.state().load(bilingual, preferences);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::ready; });
        ok &= save(window, output, "04c-job-ready-spanish-present");
        window.resize(window.minimumSize());
        ok &= save(window, output, "04d-job-ready-smallest-window");
    }
    {
        MainWindow window(preferences, {.runJob = runWithWarnings});
        window.setAnimated(false);
        window.show();
        window.state().load(video, preferences);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::ready; });
        window.state().start(preferences);
        ok &= waitFor([&] { return window.state().phase().kind != Kind::working; }, 120000);
        ok &= window.state().phase().kind == Kind::finished;
        ok &= save(window, output, "06-job-finished-with-warnings");
        window.jobPanel()->warningsPanel()->setExpanded(true);
        scrollToEnd(window);
        ok &= save(window, output, "07-job-finished-warnings-open");
    }
    {
        // A season: the film translated, the documentary waiting for a person (it has Spanish).
        MainWindow window(preferences, {.runJob = runWithTokens});
        window.setAnimated(false);
        window.show();
        window.season().add({video, bilingual});
        ok &= waitFor([&] { return window.season().ended(); }, 120000);
        ok &= save(window, output, "13-season-ended");
    }
    {
        MainWindow window(preferences);
        window.setAnimated(false);
        window.show();
        window.state().load(samples.notVideo, preferences);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::failed; });
        ok &= save(window, output, "08-failure");
    }

    return ok;
}

/// The settings for each kind of engine: a service over HTTP, a local server, the claude
/// program and the offline test engine.
bool shootSettings(Preferences& preferences, const QDir& output) {
    bool ok = true;
    const std::vector<std::pair<const Provider*, QString>> engines = {
        {&Provider::claude(), "09-settings-http-service"},
        {&Provider::local(), "10-settings-local-server"},
        {&Provider::claudeCLI(), "11-settings-claude-program"},
        {&Provider::echo(), "12-settings-test-engine"}};
    for (const auto& [provider, name] : engines) {
        preferences.setProvider(*provider);
        MainWindow window(preferences);
        window.setAnimated(false);
        window.show();
        SettingsDialog settings(preferences, &window);
        settings.show();
        ok &= save(settings, output, name);
        if (provider == &Provider::echo()) {
            // The outcome of "Probar conexión", in the notice the job panel uses too.
            bool tested = false;
            QObject::connect(&settings, &SettingsDialog::connectionTested, [&tested] { tested = true; });
            settings.findChild<QAbstractButton*>(QStringLiteral("testConnection"))->click();
            ok &= waitFor([&] { return tested; });
            ok &= save(settings, output, name + "-tested");
        }
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    // A private settings store and cache, so that the user's own are never touched.
    const DoravIVA::Testing::Sandbox sandbox;
    QApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(output.path()))
        return 1;

    const fs::path media = fs::path(sandbox.path().toStdString()) / "media";
    fs::create_directories(media);
    fs::path video;
    fs::path bilingual;
    try {
        video = makeVideo(media);
        bilingual = makeBilingualVideo(media);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "cannot make the sample videos: %s\n", error.what());
        return 1;
    }
    Files::write(media / "notas.mkv", "esto no es un video");

    Preferences preferences;
    preferences.setProvider(Provider::echo());
    bool ok = true;

    {
        const QString path = output.filePath("00-application-icon.png");
        ok &= SymbolIcon::applicationIcon().pixmap(256, 256).save(path);
        std::printf("%s\n", qPrintable(path));
    }
    {
        // The whole application window, with its menus.
        DoravIVAApp app;
        app.window().setAnimated(false);
        app.window().show();
        ok &= save(app.window(), output, "01-drop-zone");
        app.window().dropZone()->setTargeted(true);
        ok &= save(app.window(), output, "01b-drop-zone-while-dragging");
    }
    {
        MainWindow window(preferences, {.locateFFmpeg = [](const auto&) { return std::optional<FFmpeg>(); }});
        window.setAnimated(false);
        window.show();
        ok &= save(window, output, "02-drop-zone-without-ffmpeg");
        window.state().load(video, preferences);
        ok &= save(window, output, "02b-failure-without-ffmpeg");
    }
    ok &= shootJobScreens(preferences, output, {video, bilingual, media / "notas.mkv"});
    ok &= shootSettings(preferences, output);
    return ok ? 0 : 1;
}
