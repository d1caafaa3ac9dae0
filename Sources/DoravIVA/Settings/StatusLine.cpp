#include "DoravIVA/Settings/StatusLine.h"

#include "DoravIVA/Settings/SettingsStyle.h"
#include "DoravIVA/Widgets/Style.h"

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
    SettingsStyle::makeSmall(text_, colour);
    // The icon in the colour of its text, as every glyph of the program is drawn.
    icon_->setPixmap(
        Style::symbol(symbol, side, text_->palette().color(QPalette::Active, QPalette::WindowText)));
    text_->setText(text);
    text_->setTextInteractionFlags(selectable ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard
                                              : Qt::NoTextInteraction);
}

QString StatusLine::text() const {
    return text_->text();
}

} // namespace DoravIVA
