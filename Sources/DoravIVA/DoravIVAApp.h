#pragma once

#include "DoravIVA/Model/Preferences.h"

#include <QObject>
#include <QStringList>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace DoravIVA {

class MainWindow;

/// The application entry: the one `Preferences` object, the main window with its menus, and
/// the files the desktop asks to open, handed to that window.
class DoravIVAApp : public QObject {
    Q_OBJECT

public:
    /// Where "Ayuda de DoravIVA" leads: the download page of the ffmpeg project.
    static constexpr const char* helpAddress = "https://ffmpeg.org/download.html";

    DoravIVAApp();
    ~DoravIVAApp() override;

    Preferences& preferences() { return *preferences_; }
    MainWindow& window() { return *window_; }

    /// The files named on the command line, as absolute paths; file: URLs are taken as their
    /// file, other URLs are left out.
    static std::vector<std::filesystem::path> filesFromArguments(const QStringList& arguments);
    /// Files the desktop asked to open: the first is handed to the window, the rest ignored.
    void openFiles(const std::vector<std::filesystem::path>& files);

    /// Makes Qt's own texts (file dialogs, their questions, the text fields' menus) speak Spanish
    /// like the rest of the program, whatever the desktop's language; false when the system has
    /// no Spanish translations of Qt.
    static bool installQtSpanish();

    /// Brings the window forward, for a second launch.
    void activate();

private:
    void buildMenus();

    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace DoravIVA
