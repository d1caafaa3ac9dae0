#pragma once

#include "DoravIVA/MainWindow/HelpWindow.h"
#include "DoravIVA/Model/Preferences.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace DoravIVA {

class ContentView;

/// The application entry: the one `Preferences` object, the main window with its menus, and
/// the routing of files the desktop asks to open and of settings requests into that window.
class DoravIVAApp : public QObject {
    Q_OBJECT

public:
    DoravIVAApp();
    ~DoravIVAApp() override;

    Preferences& preferences() { return *preferences_; }
    ContentView& window() { return *window_; }

    /// What the program says instead of opening its window, for `--help`, `--version` and an
    /// option it does not know: the text, and the exit status (0, or 2 for a wrong option).
    struct CommandLineAnswer {
        int status = 0;
        QString text;
    };
    /// The answer to the command line `arguments` (the program's name first), or none when the
    /// window should open. Only the first argument that is an option counts; after "--" every
    /// argument is a file.
    static std::optional<CommandLineAnswer> answerCommandLine(const QStringList& arguments);

    /// The files named on the command line, as absolute paths; file: URLs are taken as their
    /// file, other URLs are left out, and a "--" before them is skipped.
    static std::vector<std::filesystem::path> filesFromArguments(const QStringList& arguments);
    /// Files the desktop asked to open: the first is handed to the window, the rest ignored.
    static void openFiles(const std::vector<std::filesystem::path>& files);

    /// Makes Qt's own texts (file dialogs, their questions, the text fields' menus) speak Spanish
    /// like the rest of the program, whatever the desktop's language; false when the system has
    /// no Spanish translations of Qt.
    static bool installQtSpanish();

    /// Brings the window forward, for a second launch.
    void activate();
    /// Shows the user's guide (F1), or brings it forward when it is open.
    void showHelp();
    HelpWindow* helpWindow() const { return help_.data(); }

private:
    void buildMenus();

    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<ContentView> window_;
    QPointer<HelpWindow> help_;
};

} // namespace DoravIVA
