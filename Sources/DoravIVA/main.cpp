#include "DoravIVA/Desktop/SingleInstance.h"
#include "DoravIVA/DoravIVAApp.h"
#include "DoravIVA/MainWindow/MainWindow.h"
#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DoravIVA"));
    QApplication::setApplicationVersion(QStringLiteral(DORAVIVA_VERSION));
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
                     [&app](const std::filesystem::path& file) { app.openFiles({file}); });
    QObject::connect(&instance, &SingleInstance::activated, &app, [&app] { app.activate(); });
    app.openFiles(files);
    app.window().show();
    return QApplication::exec();
}
