#include "DoravIVA/Settings/SettingsNotice.h"

#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace DoravIVA {

SettingsNotice::SettingsNotice(QWidget* parent)
    : QFrame(parent), icon_(new QLabel(this)), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(10);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
    text_->setWordWrap(true);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    setNotice(Kind::info, {});
}

void SettingsNotice::setNotice(Kind kind, const QString& text) {
    kind_ = kind;
    const int side = text_->fontMetrics().height() + 2;
    icon_->setPixmap(SymbolIcon::icon(kind == Kind::warning ? "exclamationmark.triangle" : "info.circle")
                         .pixmap(side, side));
    text_->setText(text);
    update();
}

void SettingsNotice::paintEvent(QPaintEvent* /*event*/) {
    // A light wash of the kind's colour with soft corners, under the icon and the text.
    const QColor colour = kind_ == Kind::warning ? SettingsStyle::orange() : SettingsStyle::accent(this);
    QColor wash = colour;
    wash.setAlphaF(0.12);
    QColor edge = colour;
    edge.setAlphaF(0.35);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(edge, 1));
    painter.setBrush(wash);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 7, 7);
}

QString SettingsNotice::text() const {
    return text_->text();
}

} // namespace DoravIVA
