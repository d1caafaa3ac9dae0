#pragma once

#include "DoravIVA/Model/BackgroundWork.h"
#include "TalvoKit/Translate/Engines/Provider.h"

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace DoravIVA {

class Preferences;
class BusyButton;

/// What an HTTP translation service needs: its API key, its address (with the service presets),
/// its model (typed, or picked from what "Buscar" found) and, for Anthropic, the effort. The
/// key goes to the key storage on every keystroke; everything else goes to the preferences.
class ServiceSettings : public QWidget {
    Q_OBJECT

public:
    explicit ServiceSettings(Preferences& preferences, QWidget* parent = nullptr);

    /// Shows the settings of `provider`. A provider other than the shown one loads its stored
    /// key and empties the model list and the search error; a search still running for the
    /// earlier provider is dropped.
    void setProvider(const TalvoKit::Provider& provider);
    /// Forgets the shown provider and everything found for it, as when the view goes away.
    void forget();
    /// Re-reads the preferences into the controls.
    void refresh();

    /// Asks the service which models it offers, on a worker thread.
    void search();
    bool isSearching() const { return searching_; }
    /// Whether a search thread, current or dropped, has not ended yet.
    bool hasRunningWork() const { return !searchWork_.idle(); }
    const std::vector<std::string>& models() const { return models_; }

private:
    /// The service's presets and its address, with the warning for an address that holds a key.
    void addAddressGroup(QVBoxLayout* layout);
    /// Claude's effort, with its advice.
    void addEffortGroup(QVBoxLayout* layout);
    /// Each control writes its setting as the user changes it.
    void connectControls();
    void chooseItem(int index);
    void clearModels();
    void showSearchStatus();

    Preferences& preferences_;
    std::optional<TalvoKit::Provider> provider_;
    std::vector<std::string> models_;
    bool searching_ = false;
    std::optional<QString> searchError_;
    BackgroundWork searchWork_;
    std::optional<uint64_t> search_;

    QWidget* keyGroup_;
    QLineEdit* keyField_;
    QLabel* keyWarning_;
    QLabel* keyHelp_;
    QWidget* addressGroup_;
    QWidget* presetsRow_;
    QComboBox* presets_;
    QLabel* presetHint_;
    QLineEdit* address_;
    QLabel* addressWarning_;
    QLabel* modelTitle_;
    QLineEdit* modelField_;
    QComboBox* modelPicker_;
    BusyButton* searchButton_;
    QLabel* searchStatus_;
    QWidget* effortGroup_;
    QComboBox* effort_;
};

} // namespace DoravIVA
