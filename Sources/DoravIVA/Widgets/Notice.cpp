#include "DoravIVA/Widgets/Notice.h"

#include "DoravIVA/Widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>

namespace DoravIVA {
namespace {

constexpr int iconSize = 18;

} // namespace

Notice::Notice(Kind kind, const QString& text, QWidget* accessory, QWidget* parent)
    : QFrame(parent), kind_(kind), icon_(new QLabel(this)), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->setSpacing(10);
    icon_->setFixedSize(iconSize, iconSize);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    text_->setWordWrap(true);
    text_->setTextFormat(Qt::PlainText);
    text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(text_, 1);
    if (accessory != nullptr) {
        accessory->setParent(this);
        layout->addWidget(accessory, 0, Qt::AlignVCenter);
    }
    setNotice(kind, text);
}

void Notice::setNotice(Kind kind, const QString& text) {
    kind_ = kind;
    icon_->setPixmap(Style::symbol(kind == Kind::warning ? "exclamationmark.triangle" : "info.circle",
                                   iconSize, colour()));
    text_->setText(text);
    update();
}

QString Notice::text() const {
    return text_->text();
}

QColor Notice::colour() const {
    return kind_ == Kind::warning ? Style::orange() : Style::accent();
}

void Notice::paintEvent(QPaintEvent* /*event*/) {
    // Drawn rather than styled, so that the notice keeps its look whatever its object name.
    const QColor fill = Style::wash(colour());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(130), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

} // namespace DoravIVA
