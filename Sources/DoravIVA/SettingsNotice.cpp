#include "SettingsNotice.h"

#include "SettingsStyle.h"
#include "SymbolIcon.h"

#include <QHBoxLayout>
#include <QLabel>

namespace DoravIVA {

SettingsNotice::SettingsNotice(QWidget* parent) : QFrame(parent), icon_(new QLabel(this)), text_(new QLabel(this)) {
    setObjectName("settingsNotice");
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
    const QColor colour = kind == Kind::warning ? SettingsStyle::orange() : SettingsStyle::accent(this);
    const int side = text_->fontMetrics().height() + 2;
    icon_->setPixmap(
        SymbolIcon::icon(kind == Kind::warning ? "exclamationmark.triangle" : "info.circle").pixmap(side, side));
    // A light wash of the kind's colour, with soft corners; scoped by name so the text keeps its colour.
    QColor wash = colour;
    wash.setAlphaF(0.12);
    QColor edge = colour;
    edge.setAlphaF(0.35);
    setStyleSheet(QStringLiteral("#settingsNotice { background: %1; border: 1px solid %2; border-radius: 7px; }")
                      .arg(wash.name(QColor::HexArgb), edge.name(QColor::HexArgb)));
    text_->setText(text);
}

QString SettingsNotice::text() const {
    return text_->text();
}

} // namespace DoravIVA
