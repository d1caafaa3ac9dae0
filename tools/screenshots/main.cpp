// Renders every screen of the application to PNG files for review, offscreen, against a private
// settings store and a small video generated with ffmpeg. Usage: doraviva-screenshots <folder>
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/JobPanel/JobView.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/WarningsPanel.h"
#include "DoravIVA/MainWindow/CancelRunQuestion.h"
#include "DoravIVA/MainWindow/ContentView.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsView.h"
#include "DoravIVA/Widgets/SymbolIcon.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QThread>
#include <array>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <mutex>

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

void scrollToEnd(ContentView& window) {
    settle();
    for (auto* scroll : window.jobView()->findChildren<QScrollArea*>())
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
}

void ffmpegMust(const FFmpeg& tools, std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"-y", "-v", "error"});
    const auto result = Shell::run(tools.ffmpeg, arguments);
    if (!result.ok()) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", result.stderrText.c_str());
        std::exit(1); // NOLINT(concurrency-mt-unsafe): a review tool giving up, nothing else runs
    }
}

/// A three-minute video with an English track, an English SDH track and a forced Spanish one.
fs::path makeVideo(const FFmpeg& tools, const fs::path& folder) {
    std::string english;
    std::string spanish;
    for (int i = 0; i < 40; ++i) {
        const auto stamp = [](int second) {
            std::array<char, 32> text{};
            std::snprintf(text.data(), text.size(), "00:%02d:%02d,000", second / 60, second % 60);
            return std::string(text.data());
        };
        english += std::to_string(i + 1) + "\n" + stamp(i * 4) + " --> " + stamp(i * 4 + 2) +
                   "\nLine number " + std::to_string(i + 1) + ".\n\n";
    }
    spanish = "1\n00:00:01,000 --> 00:00:02,000\nCARTEL\n";
    Files::write(folder / "english.srt", english);
    Files::write(folder / "spanish.srt", spanish);
    fs::path video = folder / "La noche más larga (2019).mkv";
    ffmpegMust(tools, {"-f",
                       "lavfi",
                       "-i",
                       "color=black:s=64x36:r=5:d=180",
                       "-i",
                       (folder / "english.srt").string(),
                       "-i",
                       (folder / "english.srt").string(),
                       "-i",
                       (folder / "spanish.srt").string(),
                       "-map",
                       "0",
                       "-map",
                       "1",
                       "-map",
                       "2",
                       "-map",
                       "3",
                       "-c:v",
                       "mpeg4",
                       "-c:s",
                       "srt",
                       "-metadata:s:s:0",
                       "language=eng",
                       "-metadata:s:s:0",
                       "title=Inglés",
                       "-metadata:s:s:1",
                       "language=eng",
                       "-metadata:s:s:1",
                       "title=Inglés SDH",
                       "-disposition:s:1",
                       "hearing_impaired",
                       "-metadata:s:s:2",
                       "language=spa",
                       "-metadata:s:s:2",
                       "title=Carteles",
                       "-disposition:s:2",
                       "forced",
                       video.string()});
    return video;
}

/// A short video that already has a complete Spanish track beside the English one.
fs::path makeBilingualVideo(const FFmpeg& tools, const fs::path& folder) {
    fs::path video = folder / "Documental.mp4";
    ffmpegMust(tools, {"-f",
                       "lavfi",
                       "-i",
                       "color=black:s=64x36:r=5:d=20",
                       "-i",
                       (folder / "english.srt").string(),
                       "-i",
                       (folder / "english.srt").string(),
                       "-map",
                       "0",
                       "-map",
                       "1",
                       "-map",
                       "2",
                       "-c:v",
                       "mpeg4",
                       "-c:s",
                       "mov_text",
                       "-metadata:s:s:0",
                       "language=eng",
                       "-metadata:s:s:1",
                       "language=spa",
                       video.string()});
    return video;
}

/// Holds a job in the middle of its translation until it is stopped.
JobResult stalledRun(const TranslationJob& /*job*/, const fs::path& /*source*/,
                     const TranslationJob::UpdateHandler& onUpdate, const std::stop_token& stop) {
    onUpdate({.stage = JobStage::translating, .detail = "17 de 40 subtítulos", .progress = 0.42});
    std::mutex mutex;
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
    throw CancellationError();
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

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir sandbox;
    if (!sandbox.isValid())
        return 1;
    // A private settings store and cache, so that the user's own are never touched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(sandbox.filePath("config")));
    qputenv("XDG_DATA_HOME", QFile::encodeName(sandbox.filePath("data")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(sandbox.filePath("cache")));
    QApplication application(argc, argv);
    const QDir output(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("screenshots"));
    if (!QDir().mkpath(output.path()))
        return 1;

    const auto tools = FFmpeg::locate(std::nullopt);
    if (!tools) {
        std::fputs("ffmpeg and ffprobe are needed to render the job screens\n", stderr);
        return 1;
    }
    const fs::path media = sandbox.filePath("media").toStdString();
    fs::create_directories(media);
    const fs::path video = makeVideo(*tools, media);
    const fs::path bilingual = makeBilingualVideo(*tools, media);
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
        ContentView window(preferences,
                           {.locateFFmpeg = [](const auto&) { return std::optional<FFmpeg>(); }});
        window.setAnimated(false);
        window.show();
        ok &= save(window, output, "02-drop-zone-without-ffmpeg");
        window.state().load(video, preferences);
        ok &= save(window, output, "02b-failure-without-ffmpeg");
    }
    {
        ContentView window(preferences, {.runJob = stalledRun});
        window.setAnimated(false);
        window.show();
        window.state().load(video, preferences);
        ok &= save(window, output, "03-inspecting", false);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::ready; });
        ok &= save(window, output, "04-job-ready");
        preferences.setStripSDH(true);
        window.jobView()->optionsPanel()->setShowAdvanced(true);
        scrollToEnd(window);
        ok &= save(window, output, "04b-job-ready-all-options");
        preferences.setStripSDH(false);
        window.jobView()->optionsPanel()->setShowAdvanced(false);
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
        ContentView window(preferences);
        window.setAnimated(false);
        window.show();
        window.state().load(bilingual, preferences);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::ready; });
        ok &= save(window, output, "04c-job-ready-spanish-present");
        window.resize(window.minimumSize());
        ok &= save(window, output, "04d-job-ready-smallest-window");
    }
    {
        ContentView window(preferences, {.runJob = runWithWarnings});
        window.setAnimated(false);
        window.show();
        window.state().load(video, preferences);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::ready; });
        window.state().start(preferences);
        ok &= waitFor([&] { return window.state().phase().kind != Kind::working; }, 120000);
        ok &= window.state().phase().kind == Kind::finished;
        ok &= save(window, output, "06-job-finished-with-warnings");
        window.jobView()->warningsPanel()->setExpanded(true);
        scrollToEnd(window);
        ok &= save(window, output, "07-job-finished-warnings-open");
    }
    {
        ContentView window(preferences);
        window.setAnimated(false);
        window.show();
        window.state().load(media / "notas.mkv", preferences);
        ok &= waitFor([&] { return window.state().phase().kind == Kind::failed; });
        ok &= save(window, output, "08-failure");
    }

    // The settings for each kind of engine: a service over HTTP, a local server, the claude
    // program and the offline test engine.
    const std::vector<std::pair<const Provider*, QString>> engines = {
        {&Provider::claude(), "09-settings-http-service"},
        {&Provider::local(), "10-settings-local-server"},
        {&Provider::claudeCLI(), "11-settings-claude-program"},
        {&Provider::echo(), "12-settings-test-engine"}};
    for (const auto& [provider, name] : engines) {
        preferences.setProvider(*provider);
        ContentView window(preferences);
        window.setAnimated(false);
        window.show();
        SettingsView settings(preferences, &window);
        settings.show();
        ok &= save(settings, output, name);
        if (provider == &Provider::echo()) {
            // The outcome of "Probar conexión", in the notice the job panel uses too.
            bool tested = false;
            QObject::connect(&settings, &SettingsView::connectionTested, [&tested] { tested = true; });
            settings.findChild<QAbstractButton*>(QStringLiteral("testConnection"))->click();
            ok &= waitFor([&] { return tested; });
            ok &= save(settings, output, name + "-tested");
        }
    }
    return ok ? 0 : 1;
}
