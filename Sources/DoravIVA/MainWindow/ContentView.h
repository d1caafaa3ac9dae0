#pragma once

#include "DoravIVA/Model/AppState.h"
#include "DoravIVA/Model/Preferences.h"

#include <QMainWindow>
#include <QPointer>
#include <filesystem>

class QAction;
class QStackedWidget;
class QToolBar;

namespace DoravIVA {

class DropZone;
class FailureView;
class JobView;
class SettingsView;

/// The application's one window: it owns the window's `AppState`, shows the screen of its phase,
/// takes videos from drag and drop, the open dialog and the desktop, and shows the settings.
class ContentView : public QMainWindow {
    Q_OBJECT

public:
    explicit ContentView(Preferences& preferences, QWidget* parent = nullptr);
    ContentView(Preferences& preferences, AppState::Dependencies dependencies, QWidget* parent = nullptr);
    ~ContentView() override;

    AppState& state() { return state_; }
    Preferences& preferences() { return preferences_; }

    /// Opens the settings; while they are open, brings them forward.
    void showSettings();
    /// Shows the open dialog and loads the chosen video.
    void pickFile();
    /// Whether nothing runs, or the user agreed to cancel the run that does; cancels it then.
    bool mayEndTheRun();
    /// Whether a change of screen fades in; on by default.
    void setAnimated(bool animated) { animated_ = animated; }
    /// The settings when they are open.
    SettingsView* settings() const;

    QAction* settingsAction() const { return settingsAction_; }
    QToolBar* toolbar() const { return toolbar_; }
    DropZone* dropZone() const { return dropZone_; }
    QWidget* inspectingView() const { return inspecting_; }
    FailureView* failureView() const { return failure_; }
    JobView* jobView() const { return job_; }
    QWidget* currentScreen() const;

    /// The window's title: the open file, its progress while a job runs, and the program's
    /// name ("movie.mkv — 42 % — DoravIVA"); only the name when no file is open.
    static QString titleFor(const AppState& state);

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void switchTo(QWidget* screen);
    void takePendingFile();
    void load(const std::filesystem::path& file);
    /// What "Reintentar" opens again, if anything.
    std::optional<std::filesystem::path> retryFile() const;
    /// Progress on the taskbar while a job runs; a notification when it ends unseen.
    void reportRun(AppState::Phase::Kind previous);
    static int percent(double fraction);

    Preferences& preferences_;
    AppState state_;
    bool shownBefore_ = false;
    bool animated_ = true;
    AppState::Phase::Kind shownPhase_ = AppState::Phase::Kind::idle;
    /// The file last asked for, which a missing ffmpeg may have kept from opening.
    std::optional<std::filesystem::path> requestedFile_;
    /// Whether the failure shown is a load stopped because ffmpeg was missing.
    bool ffmpegFailure_ = false;
    /// The percentage the taskbar shows, or -1 when it shows none.
    int taskbarPercent_ = -1;
    QPointer<SettingsView> settings_;
    QAction* settingsAction_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QStackedWidget* screens_ = nullptr;
    DropZone* dropZone_ = nullptr;
    QWidget* inspecting_ = nullptr;
    FailureView* failure_ = nullptr;
    JobView* job_ = nullptr;
};

} // namespace DoravIVA
