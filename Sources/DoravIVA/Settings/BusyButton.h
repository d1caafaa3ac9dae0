#pragma once

#include <QPushButton>
#include <QString>

class QLabel;
class QProgressBar;

namespace DoravIVA {

/// A push button that, while its work runs, is disabled and shows a small busy bar (and an
/// optional text) in place of its title. A button that had the keyboard focus gets it back when
/// the work ends, instead of leaving it to the next field.
class BusyButton : public QPushButton {
    Q_OBJECT

public:
    BusyButton(const QString& title, const QString& busyText, QWidget* parent = nullptr);

    void setBusy(bool busy);
    bool isBusy() const { return busy_; }

    QSize sizeHint() const override;

private:
    QString title_;
    QString busyText_;
    bool busy_ = false;
    bool focusParked_ = false;
    QProgressBar* bar_;
    QLabel* busyLabel_;
};

} // namespace DoravIVA
