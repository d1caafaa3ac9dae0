#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>
#include <string_view>

class QLabel;
class QPushButton;
class QWidget;

/// The few colours, type sizes and icon treatments every screen shares, so that the panels
/// agree with each other. Icons are drawn as one-colour glyphs, tinted like text.
namespace DoravIVA::Style {

QColor accent();
QColor muted();
QColor orange();
QColor green();
/// The colour mixed over the window background at a low strength, for the soft panels.
QColor wash(const QColor& colour);

/// The contrast ratio of two colours as the accessibility guidelines measure it, from 1 (the
/// same) to 21 (black on white).
double contrast(const QColor& first, const QColor& second);
/// The least contrast the program allows for text: the guidelines' AA level for body text.
inline constexpr double minimumTextContrast = 4.5;
/// `colour` darkened (on a light window) or lightened (on a dark one) just enough to be read on
/// every background a text of the program sits on: the window, a field, and the soft panels.
QColor readable(const QColor& colour);

/// The icon of `symbolName` at `size` pixels, recoloured in `colour`.
QPixmap symbol(std::string_view symbolName, int size, const QColor& colour);
/// A label that shows the icon of `symbolName`.
QLabel* symbolLabel(std::string_view symbolName, int size, const QColor& colour, QWidget* parent);

/// A label in the muted colour, optionally smaller than the body text.
QLabel* mutedLabel(const QString& text, QWidget* parent, bool small = true);
/// A small semibold section title.
QLabel* sectionTitle(const QString& text, QWidget* parent);
void setMuted(QLabel* label);
/// Draws `label` in `colour` made `readable`, even inside a button; disabled, fainter than
/// disabled plain text.
void setTextColour(QLabel* label, const QColor& colour);
void setPointSizeDelta(QWidget* widget, qreal delta);
void setWeight(QWidget* widget, QFont::Weight weight);
/// Paints `widget` as a panel with soft corners, filled with `fill` and outlined with `border`.
void setPanel(QWidget* widget, const QColor& fill, const QColor& border);

/// The fill of the prominent button: the accent colour, deepened where white text on it would
/// not be readable.
QColor primaryFill();

/// The prominent button of a screen: filled with `primaryFill`, a little larger.
void setPrimary(QPushButton* button);
/// A button a little larger than usual, for the one action of a screen.
void setLarge(QPushButton* button);
/// Makes Return and Enter click `button` while `scope` shows and the button is visible and
/// enabled, wherever the window's focus is. A scope may hold several, one showing at a time.
void setDefaultButton(QPushButton* button, QWidget* scope);

} // namespace DoravIVA::Style
