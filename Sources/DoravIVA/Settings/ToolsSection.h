#pragma once

#include <QWidget>
#include <optional>
#include <string>

class QLineEdit;

namespace DoravIVA {

class Preferences;
class StatusLine;

/// Where `ffmpeg` lives: the pair found now, and an optional folder of the user's choosing.
/// The folder takes effect in the main window at the next file it loads.
class ToolsSection : public QWidget {
    Q_OBJECT

public:
    explicit ToolsSection(Preferences& preferences, QWidget* parent = nullptr);

    /// Re-reads the preferences; ffmpeg is looked for again when the folder changed.
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void choose();
    void locate();

    Preferences& preferences_;
    std::optional<std::string> locatedFor_;
    StatusLine* status_;
    QLineEdit* folder_;
};

} // namespace DoravIVA
