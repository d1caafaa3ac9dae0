#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace DoravIVA {

/// A short message on a soft background of its kind's colour, with an optional control after
/// it: an `info` notice tells how things stand, a `warning` that something needs the user.
class Notice : public QFrame {
    Q_OBJECT

public:
    enum class Kind { info, warning };

    explicit Notice(Kind kind, const QString& text = {}, QWidget* accessory = nullptr,
                    QWidget* parent = nullptr);

    /// Says something else, in the colours of `kind`.
    void setNotice(Kind kind, const QString& text);
    Kind kind() const { return kind_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor colour() const;

    Kind kind_;
    QLabel* icon_;
    QLabel* text_;
};

} // namespace DoravIVA
