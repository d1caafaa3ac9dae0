/*
 * Lets the user point at the `claude` program and pick its model, and shows whether the program
 * can be found. The controls write what the user does straight into the shared Preferences, and
 * refresh() carries the stored values the other way, into the controls. The search itself sits in
 * locate(), which runs when the view is shown, or when a visible view is refreshed with a path
 * other than the one last looked for. choose() merely stores the picked path, so the field and the
 * status line follow at the next refresh().
 */
#include "DoravIVA/Settings/ClaudeCLISettings.h"

#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Settings/StatusLine.h"
#include "TalvoKit/Translate/Engines/ClaudeCLIBackend.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <array>
#include <utility>

namespace DoravIVA {
namespace {

/// The models offered for the program: label and stored value.
constexpr std::array<std::pair<const char*, const char*>, 3> cliModels = {{
    {"Opus", "opus"},
    {"Sonnet", "sonnet"},
    {"Haiku", "haiku"},
}};

} // namespace

ClaudeCLISettings::ClaudeCLISettings(Preferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences), status_(new StatusLine(this)), path_(new QLineEdit(this)),
      model_(new QComboBox(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    status_->setObjectName("cliStatus");
    layout->addWidget(status_);

    auto* pathRow = new QHBoxLayout;
    path_->setObjectName("cliPath");
    path_->setPlaceholderText(QStringLiteral("Ruta de «claude» (opcional)"));
    path_->setAccessibleName(QStringLiteral("Ruta de «claude»"));
    pathRow->addWidget(path_, 1);
    auto* choose = new QPushButton(QStringLiteral("Eleg&ir…"), this);
    choose->setObjectName("chooseCLI");
    choose->setAccessibleName(QStringLiteral("Elegir el binario «claude»"));
    // Inside a dialog, Enter pressed in the path field could otherwise press this button and open
    // the file chooser.
    choose->setAutoDefault(false);
    pathRow->addWidget(choose);
    layout->addLayout(pathRow);

    auto* modelRow = new QHBoxLayout;
    auto* modelTitle = new QLabel(QStringLiteral("&Modelo"), this);
    modelTitle->setBuddy(model_);
    model_->setAccessibleName(QStringLiteral("Modelo"));
    SettingsStyle::makeCallout(modelTitle);
    modelRow->addWidget(modelTitle);
    model_->setObjectName("cliModel");
    // The stored value travels as item data, so refresh() finds an entry by it whatever its label
    // says.
    for (const auto& [label, value] : cliModels)
        model_->addItem(QString::fromUtf8(label), QString::fromUtf8(value));
    modelRow->addWidget(model_);
    modelRow->addStretch();
    layout->addLayout(modelRow);

    auto* help = new QLabel(
        QStringLiteral(
            "El CLI necesita su propia sesión, distinta de la app de escritorio. Si nunca hiciste «/login» en la Terminal, el chequeo de abajo te lo va a decir con el comando exacto."),
        this);
    SettingsStyle::makeSmall(help);
    layout->addWidget(help);

    // textEdited comes from typing and not from setText(), so text that refresh() puts in is not
    // written back to the preferences.
    connect(path_, &QLineEdit::textEdited, this,
            [this](const QString& text) { preferences_.setCliBinaryPath(text.toStdString()); });
    connect(choose, &QPushButton::clicked, this, &ClaudeCLISettings::choose);
    connect(model_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0)
            preferences_.setCliModel(model_->itemData(index).toString().toStdString());
    });
    // The widget is not visible yet, so this fills the controls without looking for the program;
    // the first search comes with showEvent().
    refresh();
}

void ClaudeCLISettings::refresh() {
    const QString path = QString::fromStdString(preferences_.cliBinaryPath());
    // Setting the same text again would send the cursor to the end while the user is typing in the
    // middle of the path.
    if (path_->text() != path) {
        const QSignalBlocker blocker(path_);
        path_->setText(path);
    }
    // A stored value that is none of the three shows no selection rather than a wrong one.
    model_->setCurrentIndex(model_->findData(QString::fromStdString(preferences_.cliModel())));
    // Before the first search locatedFor_ holds no value, which compares as different from
    // whatever path is stored, so a visible view then searches too.
    if (isVisible() && locatedFor_ != preferences_.cliBinaryPath())
        locate();
}

void ClaudeCLISettings::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    locate(); // the program may have been installed or moved since the view was last shown
}

void ClaudeCLISettings::locate() {
    // Remembered before the outcome is known, so a failed search counts as well: refresh() does
    // not repeat it for the same path, but showing the view again does.
    locatedFor_ = preferences_.cliBinaryPath();
    if (const auto found = TalvoKit::ClaudeCLIBackend::locate(*locatedFor_))
        status_->setStatus("checkmark.circle",
                           QStringLiteral("Encontrado en ") + QString::fromStdString(found->string()),
                           SettingsStyle::green(), true);
    else
        status_->setStatus("exclamationmark.triangle",
                           QStringLiteral("No encuentro el binario «claude». Indicá su ruta abajo."),
                           SettingsStyle::orange());
}

void ClaudeCLISettings::choose() {
    QFileDialog dialog(window(), QStringLiteral("Elegí el binario «claude»"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Hidden entries are listed so that a program kept under a dot folder can be reached.
    dialog.setFilter(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    preferences_.setCliBinaryPath(dialog.selectedFiles().constFirst().toStdString());
}

} // namespace DoravIVA
