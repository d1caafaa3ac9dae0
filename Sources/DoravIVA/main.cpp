#include "DoravIVA/Desktop/OpenFileRelay.h"
#include "DoravIVA/Desktop/SingleInstance.h"
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/MainWindow/ContentView.h"
#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QApplication>
#include <cstdio>

namespace {

/// Prints the answer to `--help`, `--version` or a wrong option and gives its exit status.
int printAnswer(const DoravIVA::DoravIVAApp::CommandLineAnswer& answer) {
    std::fputs(answer.text.toUtf8().constData(), answer.status == 0 ? stdout : stderr);
    return answer.status;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setApplicationName(QStringLiteral("DoravIVA"));
    QCoreApplication::setApplicationVersion(QStringLiteral(DORAVIVA_VERSION));
    // Asked before the window system is reached, so that --help works on a bare terminal too.
    QStringList raw;
    for (int i = 0; i < argc; ++i)
        raw << QString::fromLocal8Bit(argv[i]);
    if (const auto answer = DoravIVA::DoravIVAApp::answerCommandLine(raw); answer && answer->status == 0)
        return printAnswer(*answer);
    QApplication application(argc, argv);
    // Qt has taken its own options (-platform, -style…) by now; anything else unknown is refused.
    if (const auto answer = DoravIVA::DoravIVAApp::answerCommandLine(QApplication::arguments()))
        return printAnswer(*answer);
    QApplication::setDesktopFileName(QStringLiteral("doraviva"));
    QApplication::setWindowIcon(DoravIVA::SymbolIcon::applicationIcon());
    DoravIVA::DoravIVAApp::installQtSpanish();

    using namespace DoravIVA;
    const auto files = DoravIVAApp::filesFromArguments(QApplication::arguments());
    const auto first = files.empty() ? std::nullopt : std::optional(files.front());
    SingleInstance instance;
    if (instance.handOver(first))
        return 0;
    // Two launches at the same moment: the one that loses the race hands over after all. When
    // the socket cannot be made at all, the window still opens, only without the hand-over.
    if (!instance.listen() && instance.handOver(first))
        return 0;

    DoravIVAApp app;
    QObject::connect(&instance, &SingleInstance::fileReceived, &app,
                     [](const std::filesystem::path& file) { DoravIVAApp::openFiles({file}); });
    QObject::connect(&instance, &SingleInstance::activated, &app, [&app] { app.activate(); });
    DoravIVAApp::openFiles(files);
    app.window().show();
    return QApplication::exec();
}
