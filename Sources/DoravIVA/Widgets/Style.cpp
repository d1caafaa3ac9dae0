#include "DoravIVA/Widgets/Style.h"

#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QApplication>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QShortcut>
#include <QWidget>
#include <algorithm>
#include <array>
#include <cmath>

namespace DoravIVA::Style {

namespace {

/// `colour` laid over `base` at `strength` (0 gives `base`, 1 gives `colour`).
QColor blend(const QColor& colour, const QColor& base, float strength) {
    return QColor::fromRgbF(base.redF() * (1 - strength) + colour.redF() * strength,
                            base.greenF() * (1 - strength) + colour.greenF() * strength,
                            base.blueF() * (1 - strength) + colour.blueF() * strength);
}

QColor window() {
    return QApplication::palette().color(QPalette::Window);
}

double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) +
           0.0722 * linear(colour.blueF());
}

/// The backgrounds text is drawn on: the window, fields and lists, and the soft panels.
std::array<QColor, 5> textBackgrounds() {
    const QPalette palette = QApplication::palette();
    return {window(), palette.color(QPalette::Base), wash(orange()), wash(green()), wash(accent())};
}

/// The least contrast of `colour` over every text background.
double worstContrast(const QColor& colour) {
    double worst = 21;
    for (const QColor& background : textBackgrounds())
        worst = std::min(worst, contrast(colour, background));
    return worst;
}

} // namespace

QColor accent() {
    return QApplication::palette().color(QPalette::Highlight);
}

QColor muted() {
    // Faint, but never below the contrast text needs.
    return readable(blend(QApplication::palette().color(QPalette::WindowText), window(), 0.55F));
}

QColor orange() {
    return {0xE8, 0x7B, 0x0C};
}
QColor green() {
    return {0x2E, 0x9E, 0x4F};
}

QColor wash(const QColor& colour) {
    return blend(colour, window(), 0.12F);
}

double contrast(const QColor& first, const QColor& second) {
    const double a = luminance(first);
    const double b = luminance(second);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readable(const QColor& colour) {
    // Towards the window text, which is the far end from the window's own colour, in small
    // steps: the colour keeps its hue as long as it can.
    const QColor far = QApplication::palette().color(QPalette::WindowText);
    const QColor opaque = QColor(colour.rgb());
    for (int step = 0; step <= 20; ++step) {
        // In whole 8-bit channels, so that a readable colour made readable again stays itself.
        const QColor candidate = step == 0 ? opaque : QColor(blend(far, opaque, float(step) / 20).rgb());
        if (worstContrast(candidate) >= minimumTextContrast + 0.05)
            return candidate;
    }
    return far;
}

QColor primaryFill() {
    QColor fill = accent();
    for (int step = 0; step < 20 && contrast(Qt::white, fill) < minimumTextContrast + 0.05; ++step)
        fill = fill.darker(108);
    return fill;
}

QPixmap symbol(std::string_view symbolName, int size, const QColor& colour) {
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    QPixmap glyph = SymbolIcon::icon(symbolName).pixmap(QSize(size, size), ratio);
    if (glyph.isNull())
        return glyph;
    // Keep the glyph's shape and replace its colours, as a symbol font would be drawn.
    QPainter painter(&glyph);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(glyph.rect(), colour);
    painter.end();
    return glyph;
}

QLabel* symbolLabel(std::string_view symbolName, int size, const QColor& colour, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(symbol(symbolName, size, colour));
    label->setFixedSize(size, size);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

void setTextColour(QLabel* label, const QColor& colour) {
    // Inside a button a label would take the button's text role and ignore this colour.
    label->setForegroundRole(QPalette::WindowText);
    QPalette palette = label->palette();
    const QColor shown = readable(colour);
    palette.setColor(QPalette::Active, QPalette::WindowText, shown);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, shown);
    // Disabled, it fades as far again as the plain text of a disabled row does, so that it stays
    // the fainter of the two.
    const QColor disabledText = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    palette.setColor(QPalette::Disabled, QPalette::WindowText, blend(disabledText, window(), 0.6F));
    label->setPalette(palette);
}

void setMuted(QLabel* label) {
    setTextColour(label, muted());
}

void setPointSizeDelta(QWidget* widget, qreal delta) {
    QFont font = widget->font();
    font.setPointSizeF(QApplication::font().pointSizeF() + delta);
    widget->setFont(font);
}

void setWeight(QWidget* widget, QFont::Weight weight) {
    QFont font = widget->font();
    font.setWeight(weight);
    widget->setFont(font);
}

QLabel* mutedLabel(const QString& text, QWidget* parent, bool small) {
    auto* label = new QLabel(text, parent);
    setMuted(label);
    if (small)
        setPointSizeDelta(label, -1.5);
    return label;
}

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    setPointSizeDelta(label, -1);
    setWeight(label, QFont::DemiBold);
    return label;
}

void setPanel(QWidget* widget, const QColor& fill, const QColor& border) {
    // Only the panel itself, named by its object name, gets the frame; its children keep theirs.
    if (widget->objectName().isEmpty())
        widget->setObjectName(QStringLiteral("panel"));
    widget->setAttribute(Qt::WA_StyledBackground, true);
    widget->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 8px; }")
                              .arg(widget->objectName(), fill.name(), border.name()));
}

void setLarge(QPushButton* button) {
    setPointSizeDelta(button, 1);
    button->setMinimumHeight(34);
    button->setStyleSheet(button->styleSheet() + QStringLiteral("QPushButton { padding: 4px 18px; }"));
}

void setPrimary(QPushButton* button) {
    const QColor fill = primaryFill();
    setPointSizeDelta(button, 1);
    button->setMinimumHeight(34);
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %2;"
                       " border-radius: 6px; padding: 4px 18px; }"
                       "QPushButton:hover { background: %3; }"
                       "QPushButton:pressed { background: %2; }"
                       "QPushButton:disabled { background: %4; color: %5; border-color: %4; }")
            .arg(fill.name(), fill.darker(120).name(), fill.lighter(108).name(),
                 QApplication::palette().color(QPalette::Midlight).name(), muted().name()));
}

void setDefaultButton(QPushButton* button, QWidget* scope) {
    button->setDefault(true);
    // One pair of shortcuts per scope, shared by all its default buttons: Qt finds two shortcuts
    // for the same key in one window ambiguous and fires neither. They act for the whole window
    // while the scope shows, wherever the focus is; a hidden screen's shortcuts stay silent.
    static const QString name = QStringLiteral("defaultButtonShortcut");
    if (!scope->findChildren<QShortcut*>(name, Qt::FindDirectChildrenOnly).isEmpty())
        return;
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), scope);
        shortcut->setObjectName(name);
        shortcut->setContext(Qt::WindowShortcut);
        QObject::connect(shortcut, &QShortcut::activated, scope, [scope] {
            for (QPushButton* candidate : scope->findChildren<QPushButton*>())
                if (candidate->isDefault() && candidate->isVisible() && candidate->isEnabled()) {
                    candidate->click();
                    return;
                }
        });
    }
}

} // namespace DoravIVA::Style
