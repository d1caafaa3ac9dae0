#include "DoravIVA/Settings/ToolsSection.h"

#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Settings/StatusLine.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Platform/PlatformWords.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <filesystem>

namespace DoravIVA {

ToolsSection::ToolsSection(Preferences& preferences, QWidget* parent)
    : QWidget(parent), preferences_(preferences), status_(new StatusLine(this)),
      folder_(new QLineEdit(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* title = new QLabel(QStringLiteral("Herramientas"), this);
    SettingsStyle::makeCallout(title);
    layout->addWidget(title);
    status_->setObjectName("ffmpegStatus");
    layout->addWidget(status_);

    auto* row = new QHBoxLayout;
    folder_->setObjectName("ffmpegFolder");
    folder_->setPlaceholderText(QStringLiteral("Carpeta de ffmpeg (opcional)"));
    folder_->setAccessibleName(QStringLiteral("Carpeta de ffmpeg"));
    row->addWidget(folder_, 1);
    auto* choose = new QPushButton(QStringLiteral("Ele&gir…"), this);
    choose->setObjectName("chooseFFmpeg");
    choose->setAccessibleName(QStringLiteral("Elegir la carpeta de ffmpeg"));
    choose->setAutoDefault(false);
    row->addWidget(choose);
    layout->addLayout(row);

    connect(folder_, &QLineEdit::textEdited, this,
            [this](const QString& text) { preferences_.setFfmpegDirectory(text.toStdString()); });
    connect(choose, &QPushButton::clicked, this, &ToolsSection::choose);
    refresh();
}

void ToolsSection::refresh() {
    const QString folder = QString::fromStdString(preferences_.ffmpegDirectory());
    if (folder_->text() != folder) {
        const QSignalBlocker blocker(folder_);
        folder_->setText(folder);
    }
    if (isVisible() && locatedFor_ != preferences_.ffmpegDirectory())
        locate();
}

void ToolsSection::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    locate(); // ffmpeg may have been installed since the view was last shown
}

void ToolsSection::locate() {
    locatedFor_ = preferences_.ffmpegDirectory();
    std::optional<std::filesystem::path> folder;
    if (!locatedFor_->empty())
        folder = std::filesystem::path(*locatedFor_);
    if (const auto found = TalvoKit::FFmpeg::locate(folder))
        status_->setStatus("checkmark.circle", QString::fromStdString(found->ffmpeg.string()), QColor());
    else
        status_->setStatus("exclamationmark.triangle",
                           QString::fromStdString(TalvoKit::PlatformWords::ffmpegMissing()),
                           SettingsStyle::orange());
}

void ToolsSection::choose() {
    const QString folder = QFileDialog::getExistingDirectory(window(), QString());
    if (!folder.isEmpty())
        preferences_.setFfmpegDirectory(folder.toStdString());
}

} // namespace DoravIVA
