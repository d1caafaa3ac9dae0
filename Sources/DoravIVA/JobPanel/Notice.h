#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace DoravIVA {

/// A short message on a soft background of its kind's colour, with an optional control after it.
class Notice : public QFrame {
    Q_OBJECT

public:
    enum class Kind { info, warning };

    Notice(Kind kind, const QString& text, QWidget* accessory = nullptr, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    QString text() const;

private:
    Kind kind_;
    QLabel* text_;
};

} // namespace DoravIVA
