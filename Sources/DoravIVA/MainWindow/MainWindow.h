#pragma once

#include "DoravIVA/Model/AppState.h"
#include "DoravIVA/Model/Preferences.h"

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <optional>

class QAction;
class QStackedWidget;
class QToolBar;

namespace DoravIVA {

class DropZone;
class FailureView;
class JobPanel;
class SettingsDialog;

/// The application's one window: it owns the window's `AppState`, shows the screen of its phase,
/// takes videos from drag and drop, the open dialog and the desktop, and shows the settings.
class MainWindow : public QMainWindow {
    Q_OBJECT

public:
    explicit MainWindow(Preferences& preferences, QWidget* parent = nullptr);
    MainWindow(Preferences& preferences, AppState::Dependencies dependencies, QWidget* parent = nullptr);
    ~MainWindow() override;

    AppState& state() { return state_; }
    Preferences& preferences() { return preferences_; }

    /// Opens the settings; while they are open, brings them forward.
    void showSettings();
    /// Shows the open dialog and loads the chosen video.
    void pickFile();
    /// Loads a file the desktop asked to open (asking first while a run goes on); before the
    /// window is first shown, the file waits until it is.
    void openFile(const std::filesystem::path& file);
    /// Whether nothing runs, or the user agreed to cancel the run that does; cancels it then.
    bool mayEndTheRun();
    /// Whether a change of screen fades in; on by default.
    void setAnimated(bool animated) { animated_ = animated; }
    /// The settings when they are open.
    SettingsDialog* settings() const;

    QAction* settingsAction() const { return settingsAction_; }
    QToolBar* toolbar() const { return toolbar_; }
    DropZone* dropZone() const { return dropZone_; }
    QWidget* inspectingView() const { return inspecting_; }
    FailureView* failureView() const { return failure_; }
    JobPanel* jobPanel() const { return job_; }
    QWidget* currentScreen() const;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void refresh();
    void switchTo(QWidget* screen);
    void load(const std::filesystem::path& file);

    Preferences& preferences_;
    AppState state_;
    bool shownBefore_ = false;
    std::optional<std::filesystem::path> pendingFile_;
    bool animated_ = true;
    QPointer<SettingsDialog> settings_;
    QAction* settingsAction_ = nullptr;
    QToolBar* toolbar_ = nullptr;
    QStackedWidget* screens_ = nullptr;
    DropZone* dropZone_ = nullptr;
    QWidget* inspecting_ = nullptr;
    FailureView* failure_ = nullptr;
    JobPanel* job_ = nullptr;
};

} // namespace DoravIVA
