#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <string_view>

class QLabel;

namespace DoravIVA {

/// One small line of state with an icon in front: where a program was found, what is missing,
/// whether the engine is ready.
class StatusLine : public QWidget {
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    /// Shows `text` in `colour` (muted when invalid) after the icon of `symbol`; a selectable
    /// line lets the user copy the text.
    void setStatus(std::string_view symbol, const QString& text, const QColor& colour,
                   bool selectable = false);

    QString text() const;

private:
    QLabel* icon_;
    QLabel* text_;
};

} // namespace DoravIVA
