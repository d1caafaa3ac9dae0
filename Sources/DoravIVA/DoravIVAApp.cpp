/*
 * Turns command-line arguments into either a printed answer or a list of absolute paths, and ties
 * the menus to the main window. The static functions need no DoravIVAApp object. A file to open
 * reaches the window through the shared OpenFileRelay, and the settings action goes through the
 * shared SettingsPresenter, so neither path calls the window directly. The help window is built on
 * demand and tracked by a pointer that clears itself when the window is deleted.
 */
#include "DoravIVA/DoravIVAApp.h"

#include "DoravIVA/Desktop/OpenFileRelay.h"
#include "DoravIVA/Desktop/SettingsPresenter.h"
#include "DoravIVA/MainWindow/ContentView.h"
#include "DoravIVA/MainWindow/HelpWindow.h"

#include <QAction>
#include <QApplication>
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

// The window keeps a reference to the preferences, so preferences_ has to stay declared before
// window_: members are built in that order and destroyed in reverse.
DoravIVAApp::DoravIVAApp()
    : preferences_(std::make_unique<Preferences>()), window_(std::make_unique<ContentView>(*preferences_)) {
    buildMenus();
}

// Defined here because the header only forward-declares ContentView, and unique_ptr needs the
// complete type to delete it.
DoravIVAApp::~DoravIVAApp() = default;

std::optional<DoravIVAApp::CommandLineAnswer> DoravIVAApp::answerCommandLine(const QStringList& arguments) {
    // Starts at 1 to pass over the program's name. Plain file names are passed over too, so
    // "doraviva a.mkv --help" still answers with the help, while "doraviva -- --help" opens a file
    // called "--help".
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--"))
            return std::nullopt;
        if (argument == QLatin1String("-h") || argument == QLatin1String("--help"))
            return CommandLineAnswer{
                0,
                QStringLiteral(
                    "Uso: doraviva [ARCHIVO…]\n"
                    "\n"
                    "Abre la ventana de DoravIVA, que agrega una pista de subtítulos en español a un video.\n"
                    "Con un archivo (un video MKV, MP4, M4V, MOV, WebM o AVI, o subtítulos SRT, ASS o SSA)\n"
                    "lo abre; si la ventana ya está abierta, se lo pasa a ella.\n"
                    "\n"
                    "Opciones:\n"
                    "  -h, --help     muestra esta ayuda y termina\n"
                    "  -v, --version  muestra la versión y termina\n"
                    "\n"
                    "Para traducir desde la terminal: doraviva-cli --help.\n")};
        if (argument == QLatin1String("-v") || argument == QLatin1String("--version"))
            return CommandLineAnswer{
                0, QStringLiteral("DoravIVA %1\n").arg(QCoreApplication::applicationVersion())};
        // A lone "-" is not taken for an option; filesFromArguments then treats it as a file name.
        if (argument.startsWith('-') && argument != QLatin1String("-"))
            return CommandLineAnswer{
                2, QStringLiteral("doraviva: no conozco la opción «%1». Probá «doraviva --help».\n")
                       .arg(argument)};
    }
    return std::nullopt;
}

// Does not filter out arguments that start with a dash: answerCommandLine is what turns unknown
// options away. Only the first "--" is dropped, so a second one counts as a file name.
std::vector<std::filesystem::path> DoravIVAApp::filesFromArguments(const QStringList& arguments) {
    std::vector<std::filesystem::path> files;
    bool optionsEnded = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (!optionsEnded && argument == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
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
    const std::filesystem::path& first = files.front();
    // The zero timer puts the hand-over off until the event loop runs. The lambda holds its own
    // copy of the path, since the caller's vector may be gone by then.
    QTimer::singleShot(0, &OpenFileRelay::shared(), [first] { OpenFileRelay::shared().setPending(first); });
}

// Call it once the application object exists, because that object becomes the translator's parent.
// Loading is tried a single time; later calls return the first result.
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

void DoravIVAApp::showHelp() {
    if (!help_) {
        help_ = new HelpWindow(window_.get());
        // Closing the window deletes it, which sets help_ to null, so the next request builds a
        // new one instead of touching a dead pointer.
        help_->setAttribute(Qt::WA_DeleteOnClose);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void DoravIVAApp::buildMenus() {
    QMenuBar* bar = window_->menuBar();
    QMenu* file = bar->addMenu(QStringLiteral("&Archivo"));
    QAction* open = file->addAction(QStringLiteral("&Abrir…"));
    open->setObjectName(QStringLiteral("openMenuItem"));
    open->setShortcut(QKeySequence::Open);
    connect(open, &QAction::triggered, window_.get(), &ContentView::pickFile);
    file->addSeparator();
    QAction* settings = file->addAction(QStringLiteral("A&justes…"));
    settings->setObjectName(QStringLiteral("settingsMenuItem"));
    settings->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    // The menu roles let macOS move these actions into the application menu; elsewhere they stay
    // where they are added.
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, this, [] { SettingsPresenter::shared().setPresented(true); });
    file->addSeparator();
    QAction* quit = file->addAction(QStringLiteral("&Salir"));
    quit->setShortcut(QKeySequence::Quit);
    quit->setMenuRole(QAction::QuitRole);
    // Closes the window rather than quitting the application outright, so the window's own close
    // handling runs first.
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
    // Keeps the guide in this menu on macOS, where Qt could otherwise move an action according to
    // its text.
    guide->setMenuRole(QAction::NoRole);
    guide->setShortcut(QKeySequence::HelpContents);
    connect(guide, &QAction::triggered, this, &DoravIVAApp::showHelp);
}

} // namespace DoravIVA
