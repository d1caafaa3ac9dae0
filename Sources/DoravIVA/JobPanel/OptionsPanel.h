#pragma once

#include "DoravIVA/Model/Preferences.h"

#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTimer;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace DoravIVA {

class ElidedLabel;
class Stepper;
class ToggleSwitch;

/// The options of a job. Everything but the output file is a stored preference and is written
/// at once; the output file belongs to the open video and is reported with `outputChosen`.
class OptionsPanel : public QWidget {
    Q_OBJECT

public:
    explicit OptionsPanel(Preferences& preferences, QWidget* parent = nullptr);
    ~OptionsPanel() override;
    OptionsPanel(const OptionsPanel&) = delete;
    OptionsPanel& operator=(const OptionsPanel&) = delete;

    void setOutputPath(const std::optional<std::filesystem::path>& output);
    void setDisabled(bool disabled);
    void setShowAdvanced(bool show);
    /// A subtitle file is written beside itself: the rows that only a video's track has (the
    /// default track, the sidecar) are hidden for one.
    void setSubtitleSource(bool subtitleSource);
    /// The folder of the open file, whose instructions the advanced section edits; none for no
    /// file. What was typed for the previous folder is saved first.
    void setSourceFolder(const std::optional<std::filesystem::path>& folder);
    /// Saves the instructions typed and not yet saved.
    void saveInstructions();
    bool showAdvanced() const { return showAdvanced_; }

    /// Where the save dialog starts: the folder and the name of `output`, or "salida.mkv" in the
    /// user's videos folder when there is no output yet.
    static QString proposedSaveLocation(const std::optional<std::filesystem::path>& output);

    QComboBox* variantPicker() const { return variant_; }
    ToggleSwitch* stripSDHSwitch() const { return stripSDH_; }
    ToggleSwitch* stripParensSwitch() const { return stripParens_; }
    ToggleSwitch* makeDefaultSwitch() const { return makeDefault_; }
    ToggleSwitch* sidecarSwitch() const { return sidecar_; }
    QWidget* sidecarRow() const { return sidecarRow_; }
    ToggleSwitch* useCacheSwitch() const { return useCache_; }
    ToggleSwitch* briefSwitch() const { return brief_; }
    QPlainTextEdit* instructionsField() const { return instructions_; }
    QLabel* instructionsPlace() const { return instructionsPlace_; }
    ToggleSwitch* rebreakSwitch() const { return rebreak_; }
    ToggleSwitch* condenseSwitch() const { return condense_; }
    Stepper* maxLineLengthStepper() const { return maxLineLength_; }
    Stepper* maxLinesStepper() const { return maxLines_; }
    ElidedLabel* outputName() const { return outputName_; }
    QPushButton* changeOutputButton() const { return changeOutput_; }
    QToolButton* advancedDisclosure() const { return advanced_; }
    QLineEdit* trackTitleField() const { return trackTitle_; }
    Stepper* batchSizeStepper() const { return batchSize_; }
    Stepper* concurrencyStepper() const { return concurrency_; }
    QPushButton* clearCacheButton() const { return clearCache_; }

signals:
    void outputChosen(const std::filesystem::path& output);

private:
    /// Each control writes its preference as the user changes it.
    /// The «Avanzado» toggle and what it shows, at the end of `column`.
    void addAdvanced(QVBoxLayout* column);
    void connectControls();
    void refresh();
    void chooseOutput();

    Preferences& preferences_;
    std::optional<std::filesystem::path> outputPath_;
    bool showAdvanced_ = false;
    QWidget* frame_;
    QComboBox* variant_;
    ToggleSwitch* stripSDH_;
    QWidget* stripParensRow_;
    ToggleSwitch* stripParens_;
    ToggleSwitch* makeDefault_;
    QWidget* makeDefaultRow_;
    ToggleSwitch* sidecar_;
    QWidget* sidecarRow_;
    ElidedLabel* outputName_;
    QPushButton* changeOutput_;
    QToolButton* advanced_;
    QWidget* advancedContent_;
    QLineEdit* trackTitle_;
    Stepper* batchSize_;
    Stepper* concurrency_;
    ToggleSwitch* useCache_;
    ToggleSwitch* rebreak_;
    ToggleSwitch* condense_;
    Stepper* maxLineLength_;
    Stepper* maxLines_;
    QPushButton* clearCache_;
    ToggleSwitch* brief_;
    QPlainTextEdit* instructions_;
    QLabel* instructionsPlace_;
    QTimer* instructionsSave_;
    std::optional<std::filesystem::path> sourceFolder_;
};

} // namespace DoravIVA
