#include "ContentView.h"
#include "DoravIVAApp.h"
#include "OpenFileRelay.h"
#include "SingleInstance.h"
#include "SymbolIcon.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("DoravIVA"));
    QApplication::setApplicationVersion(QStringLiteral(DORAVIVA_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("doraviva"));
    QApplication::setWindowIcon(DoravIVA::SymbolIcon::applicationIcon());

    using namespace DoravIVA;
    const auto files = DoravIVAApp::filesFromArguments(QApplication::arguments());
    SingleInstance instance;
    if (instance.handOver(files.empty() ? std::nullopt : std::optional(files.front())))
        return 0;
    instance.listen();

    DoravIVAApp app;
    QObject::connect(&instance, &SingleInstance::fileReceived, &app,
                     [](const std::filesystem::path& file) { DoravIVAApp::openFiles({file}); });
    QObject::connect(&instance, &SingleInstance::activated, &app, [&app] { app.activate(); });
    DoravIVAApp::openFiles(files);
    app.window().show();
    return QApplication::exec();
}
