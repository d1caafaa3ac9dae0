/*
 * Draws the drop target and offers a button for picking a file, with a warning row for ffmpeg
 * below. The widget takes no drops itself: the window handles the drag events, calls setTargeted
 * to switch the highlight and asks acceptsDroppedFile about the file. The dashed frame is painted
 * in paintEvent from targeted_, while the icon is a label whose pixmap has to be made anew when
 * that flag changes. The file rules are static, so they work without an instance.
 */
#include "DoravIVA/MainWindow/DropZone.h"

#include "DoravIVA/Widgets/Style.h"
#include "TalvoKit/Job/TranslationJob.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMimeDatabase>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace DoravIVA {
namespace {

// The gap between the widget's edge and the dashed frame. The layout adds another 24, so the
// contents start 48 pixels in and stay clear of the frame.
constexpr int margin = 24;
constexpr int ffmpegTextWidth = 420;

} // namespace

DropZone::DropZone(QWidget* parent)
    : QWidget(parent), icon_(new QLabel(this)),
      pick_(new QPushButton(QStringLiteral("Elegir archivo…"), this)), ffmpegRow_(new QWidget(this)),
      ffmpegText_(new QLabel(ffmpegRow_)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(margin + 24, margin + 24, margin + 24, margin + 24);
    layout->setSpacing(20);
    layout->addStretch(1);
    icon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    auto* title = new QLabel(QStringLiteral("Arrastrá un video acá"), this);
    Style::setPointSizeDelta(title, 6);
    Style::setWeight(title, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    texts->addWidget(title);
    auto* subtitle = Style::mutedLabel(
        QStringLiteral(
            "DoravIVA busca los subtítulos, los traduce al español\ny te devuelve una copia con la pista nueva."),
        this, false);
    subtitle->setAlignment(Qt::AlignCenter);
    texts->addWidget(subtitle);
    layout->addLayout(texts);

    Style::setPrimary(pick_);
    pick_->setMinimumWidth(180);
    connect(pick_, &QPushButton::clicked, this, &DropZone::pickRequested);
    layout->addWidget(pick_, 0, Qt::AlignHCenter);

    ffmpegRow_->setObjectName(QStringLiteral("ffmpegRow"));
    Style::setPanel(ffmpegRow_, Style::wash(Style::orange()),
                    Style::wash(Style::wash(Style::orange()).darker(130)));
    auto* row = new QHBoxLayout(ffmpegRow_);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(Style::symbolLabel("exclamationmark.triangle.fill", 16, Style::orange(), ffmpegRow_), 0,
                   Qt::AlignTop);
    ffmpegText_->setWordWrap(true);
    ffmpegText_->setFixedWidth(ffmpegTextWidth);
    ffmpegText_->setTextFormat(Qt::PlainText);
    row->addWidget(ffmpegText_, 1);
    layout->addWidget(ffmpegRow_, 0, Qt::AlignHCenter);
    layout->addStretch(1);

    // Hides the warning row until the window reports the real state, so it doesn't flash up at the
    // start.
    setFFmpeg(true, std::nullopt);
    refreshIcon();
}

void DropZone::setTargeted(bool targeted) {
    if (targeted == targeted_)
        return;
    targeted_ = targeted;
    // Two steps for one change: the icon gets a new pixmap, and update() schedules a repaint of
    // the frame.
    refreshIcon();
    update();
}

void DropZone::setFFmpeg(bool ready, const std::optional<std::string>& status) {
    // The row needs both a missing ffmpeg and a text to show; without a status it stays hidden
    // rather than appear empty.
    const bool show = !ready && status.has_value();
    ffmpegText_->setText(status ? QString::fromStdString(*status) : QString());
    // Sized by hand: a wrapping label inside a centred row would get its one-line height.
    ffmpegText_->setFixedHeight(std::max(0, ffmpegText_->heightForWidth(ffmpegTextWidth)));
    ffmpegRow_->setVisible(show);
}

bool DropZone::acceptsDroppedFile(const std::filesystem::path& file) {
    static constexpr std::array<std::string_view, 6> videos = {".mkv", ".mp4",  ".m4v",
                                                               ".mov", ".webm", ".avi"};
    // Takes the last extension with its dot and lowers its case to match the list: "Movie.ES.MKV"
    // gives ".mkv" and is accepted, while a name without an extension gives an empty string and
    // matches no video.
    const QString extension = QString::fromStdString(file.extension().string()).toLower();
    return TalvoKit::TranslationJob::isSubtitleFile(file) ||
           std::any_of(videos.begin(), videos.end(), [&](std::string_view video) {
               return extension == QLatin1String(video.data(), qsizetype(video.size()));
           });
}

QStringList DropZone::openDialogFilters() {
    const QMimeDatabase database;
    // Matroska goes first so that its patterns lead the filter, with a plain *.mkv when the MIME
    // database doesn't know the type.
    QStringList patterns = database.mimeTypeForName(QStringLiteral("video/x-matroska")).globPatterns();
    if (patterns.isEmpty())
        patterns << QStringLiteral("*.mkv");
    // The full list includes Matroska again and types may share a pattern, so a pattern already
    // present is skipped.
    for (const QMimeType& type : database.allMimeTypes())
        if (type.name().startsWith(QLatin1String("video/")))
            for (const QString& pattern : type.globPatterns())
                if (!patterns.contains(pattern))
                    patterns << pattern;
    const QString subtitles = QStringLiteral("*.srt *.ass *.ssa");
    // pickFile joins these with ";;", the separator Qt expects between filters; the first one is
    // what the dialog starts with.
    return {QStringLiteral("Videos y subtítulos (%1 %2)").arg(patterns.join(' '), subtitles),
            QStringLiteral("Subtítulos (%1)").arg(subtitles)};
}

void DropZone::paintEvent(QPaintEvent* /*event*/) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor colour = targeted_ ? Style::accent() : Style::muted();
    QPen pen(colour, targeted_ ? 2.5 : 1.5, Qt::CustomDashLine);
    // Dash lengths count in pen widths: 9 on and 6 off at width 1.5, 15 on and 10 off at 2.5, so
    // the dashes grow with the highlight.
    pen.setDashPattern({6, 4});
    painter.setPen(pen);
    painter.setBrush(targeted_ ? Style::wash(Style::accent()) : Qt::transparent);
    // Pulled in by the margin on each side: a widget 680 wide gets a frame 632 wide.
    painter.drawRoundedRect(QRectF(rect()).adjusted(margin, margin, -margin, -margin), 16, 16);
}

void DropZone::refreshIcon() {
    icon_->setPixmap(Style::symbol("character.bubble", 72, targeted_ ? Style::accent() : Style::muted()));
}

} // namespace DoravIVA
