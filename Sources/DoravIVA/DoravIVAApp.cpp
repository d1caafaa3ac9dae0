#include "DoravIVA/DoravIVAApp.h"

#include "DoravIVA/MainWindow/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QTranslator>
#include <QUrl>

namespace DoravIVA {

DoravIVAApp::DoravIVAApp()
    : preferences_(std::make_unique<Preferences>()), window_(std::make_unique<MainWindow>(*preferences_)) {
    buildMenus();
}

DoravIVAApp::~DoravIVAApp() = default;

std::vector<std::filesystem::path> DoravIVAApp::filesFromArguments(const QStringList& arguments) {
    std::vector<std::filesystem::path> files;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument.isEmpty())
            continue;
        QString path = argument;
        // A file: URL names a local file; other URLs (a file manager may pass them) cannot be opened.
        if (argument.startsWith(QLatin1String("file:")) || argument.contains(QLatin1String("://"))) {
            const QUrl url(argument);
            if (!url.isLocalFile())
                continue;
            path = url.toLocalFile();
        }
        // Absolute, so that a second launch from another folder hands over the right file.
        files.emplace_back(QFileInfo(path).absoluteFilePath().toStdString());
    }
    return files;
}

void DoravIVAApp::openFiles(const std::vector<std::filesystem::path>& files) {
    if (files.empty())
        return;
    // From the event loop, so that a file handed over while a question is open waits for it.
    QTimer::singleShot(0, window_.get(), [this, first = files.front()] { window_->openFile(first); });
}

bool DoravIVAApp::installQtSpanish() {
    // Installed once and kept for the life of the application, which owns it from then on.
    static auto* translator = new QTranslator(QCoreApplication::instance());
    static const bool loaded =
        translator->load(QLocale(QLocale::Spanish), QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator);
    return loaded;
}

void DoravIVAApp::activate() {
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void DoravIVAApp::buildMenus() {
    QMenuBar* bar = window_->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&Archivo"));
    QAction* open = file->addAction(QStringLiteral("&Abrir…"));
    open->setObjectName(QStringLiteral("openMenuItem"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, window_.get(), &MainWindow::pickFile);
    file->addSeparator();
    QAction* settings = file->addAction(QStringLiteral("A&justes…"));
    settings->setObjectName(QStringLiteral("settingsMenuItem"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, window_.get(), &MainWindow::showSettings);
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Salir"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, window_.get(), &QWidget::close);

    QMenu* help = bar->addMenu(QStringLiteral("Ay&uda"));
    QAction* about = help->addAction(QStringLiteral("&Acerca de DoravIVA"));
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, window_.get(), [this] {
        QMessageBox::about(
            window_.get(), QStringLiteral("Acerca de DoravIVA"),
            QStringLiteral("DoravIVA %1\nAgrega una pista de subtítulos en español a tus videos.")
                .arg(QApplication::applicationVersion()));
    });
    QAction* guide = help->addAction(QStringLiteral("A&yuda de DoravIVA"));
    guide->setObjectName(QStringLiteral("helpMenuItem"));
    guide->setMenuRole(QAction::NoRole);
    connect(guide, &QAction::triggered, this,
            [] { QDesktopServices::openUrl(QUrl(QString::fromLatin1(helpAddress))); });
}

} // namespace DoravIVA
