#include "DoravIVA/Settings/StatusLine.h"

#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace DoravIVA {

StatusLine::StatusLine(QWidget* parent) : QWidget(parent), icon_(new QLabel(this)), text_(new QLabel(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(icon_, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    SettingsStyle::makeSmall(text_);
}

void StatusLine::setStatus(std::string_view symbol, const QString& text, const QColor& colour,
                           bool selectable) {
    const int side = text_->fontMetrics().height();
    icon_->setPixmap(SymbolIcon::icon(symbol).pixmap(side, side));
    SettingsStyle::makeSmall(text_, colour);
    text_->setText(text);
    text_->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                              : Qt::NoTextInteraction);
}

QString StatusLine::text() const {
    return text_->text();
}

} // namespace DoravIVA
