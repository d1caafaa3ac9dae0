#pragma once

#include <QString>
#include <QWidget>
#include <filesystem>
#include <optional>
#include <string>

class QLabel;
class QPushButton;

namespace DoravIVA {

/// The screen without a file: a dashed drop target that invites a video, a button that opens
/// the file dialog, and, while ffmpeg is missing, a row that says so.
class DropZone : public QWidget {
    Q_OBJECT

public:
    explicit DropZone(QWidget* parent = nullptr);

    void setTargeted(bool targeted);
    bool isTargeted() const { return targeted_; }
    void setFFmpeg(bool ready, const std::optional<std::string>& status);

    /// Whether a dropped file is a video or a subtitle file by its extension: mkv, mp4, m4v, mov,
    /// webm, avi, srt, ass or ssa, in any case.
    static bool acceptsDroppedFile(const std::filesystem::path& file);
    /// The name filters of the open dialog: Matroska, every video type the system knows and the
    /// subtitle files; then the subtitle files alone.
    static QStringList openDialogFilters();

    QPushButton* pickButton() const { return pick_; }
    QWidget* ffmpegRow() const { return ffmpegRow_; }
    QLabel* ffmpegText() const { return ffmpegText_; }

signals:
    void pickRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refreshIcon();

    bool targeted_ = false;
    QLabel* icon_;
    QPushButton* pick_;
    QWidget* ffmpegRow_;
    QLabel* ffmpegText_;
};

} // namespace DoravIVA
