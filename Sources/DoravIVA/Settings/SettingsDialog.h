#pragma once

#include "DoravIVA/Model/BackgroundWork.h"
#include "TalvoKit/Translate/Engines/Provider.h"

#include <QDialog>
#include <QString>
#include <optional>

class QLabel;
class QScrollArea;

namespace DoravIVA {

class ClaudeCLISettings;
class Preferences;
class ProviderPicker;
class ServiceSettings;
class BusyButton;
class Notice;
class StatusLine;
class ToolsSection;

/// The settings sheet: the translation service and what it needs, a connection test, and where
/// ffmpeg lives. Every control writes at once (settings to the preferences, API keys to the key
/// storage); there is no save and no cancel, only "Listo", which closes it. Modal, 580 × 640.
class SettingsDialog : public QDialog {
    Q_OBJECT

public:
    explicit SettingsDialog(Preferences& preferences, QWidget* parent = nullptr);
    ~SettingsDialog() override;

    /// What pressing a service's row does: stores it as the chosen provider and clears the
    /// result of the last connection test.
    void selectProvider(const TalvoKit::Provider& provider);
    /// "Probar conexión": builds the engine and runs its start-up check on a worker thread.
    void testConnection();
    bool isTesting() const { return testing_; }
    /// Whether a test or a search thread, current or dropped, has not ended yet.
    bool hasRunningWork() const;
    /// Scrolls the settings of the chosen service (and the test notice) into view.
    void revealDetails();

    void done(int result) override;

signals:
    /// A connection test ended and its notice is on screen.
    void connectionTested();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showTestResult();

    Preferences& preferences_;
    std::optional<QString> testMessage_;
    bool testOK_ = false;
    bool testing_ = false;
    BackgroundWork testWork_;
    std::optional<uint64_t> test_;

    QScrollArea* scroll_;
    ProviderPicker* picker_;
    ServiceSettings* service_;
    ClaudeCLISettings* cli_;
    QLabel* echoNote_;
    Notice* notice_;
    ToolsSection* tools_;
    BusyButton* testButton_;
    StatusLine* ready_;
};

} // namespace DoravIVA
