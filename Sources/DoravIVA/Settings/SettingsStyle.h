#pragma once

#include "DoravIVA/Widgets/Style.h"

#include <QApplication>
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QPalette>
#include <QWidget>

/// The few text styles of the settings dialog, so that every section looks alike.
namespace DoravIVA::SettingsStyle {

inline QColor green() {
    return {0x2e, 0x7d, 0x32};
}
inline QColor orange() {
    return {0xd9, 0x6c, 0x00};
}
inline QColor accent(const QWidget* widget) {
    return widget->palette().color(QPalette::Highlight);
}

/// A point size relative to the application's font (not the widget's, so that styling twice
/// does not shrink it twice), never below a readable minimum.
inline QFont sized(const QWidget* widget, qreal delta, QFont::Weight weight = QFont::Normal) {
    QFont font = QApplication::font(widget);
    const qreal base = font.pointSizeF() > 0 ? font.pointSizeF() : 10.0;
    font.setPointSizeF(qMax(7.0, base + delta));
    font.setWeight(weight);
    return font;
}

/// Section titles and provider names.
inline void makeCallout(QLabel* label, QFont::Weight weight = QFont::Medium) {
    label->setFont(sized(label, -0.5, weight));
}

/// Explanations under a control: small, and muted unless `colour` is given.
inline void makeSmall(QLabel* label, const QColor& colour = {}) {
    label->setFont(sized(label, -1.5));
    label->setWordWrap(true);
    Style::setTextColour(label, colour.isValid() ? colour : Style::muted());
}

/// A thin horizontal rule between the parts of the dialog.
inline QWidget* divider(QWidget* parent = nullptr) {
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, line->palette().color(QPalette::Mid));
    line->setPalette(palette);
    return line;
}

} // namespace DoravIVA::SettingsStyle
