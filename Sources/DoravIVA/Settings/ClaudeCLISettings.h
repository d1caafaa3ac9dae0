#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QComboBox;
class QLineEdit;

namespace DoravIVA {

class Preferences;
class StatusLine;

/// The settings of the locally installed `claude` program: where it was found, an optional path
/// of the user's choosing and the model it is asked to use.
class ClaudeCLISettings : public QWidget {
    Q_OBJECT

public:
    explicit ClaudeCLISettings(Preferences& preferences, QWidget* parent = nullptr);

    /// Re-reads the preferences; the program is looked for again when its path changed.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose();
    void locate();

    Preferences& preferences_;
    std::optional<std::string> locatedFor_;
    StatusLine* status_;
    QLineEdit* path_;
    QComboBox* model_;
};

} // namespace DoravIVA
