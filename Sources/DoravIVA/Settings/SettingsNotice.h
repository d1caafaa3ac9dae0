#pragma once

#include <QFrame>
#include <QString>

class QLabel;

namespace DoravIVA {

/// A highlighted message in the settings: the result of the connection test. An `info` notice
/// says something went well, a `warning` that something needs the user.
class SettingsNotice : public QFrame {
    Q_OBJECT

public:
    enum class Kind { info, warning };

    explicit SettingsNotice(QWidget* parent = nullptr);

    void setNotice(Kind kind, const QString& text);
    Kind kind() const { return kind_; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_ = Kind::info;
    QLabel* icon_;
    QLabel* text_;
};

} // namespace DoravIVA
