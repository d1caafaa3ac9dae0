#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace DoravIVA {

/// A label that names a whole number and shows its current value, with a pair of buttons that
/// move it by a fixed step within a range. A button that would leave the range is disabled.
class Stepper : public QWidget {
    Q_OBJECT

public:
    Stepper(QString prefix, int minimum, int maximum, int step, QWidget* parent = nullptr);

    int value() const { return value_; }
    /// Shows `value` brought into the range and onto the grid of steps from the minimum; emits
    /// nothing.
    void setValue(int value);
    int minimum() const { return minimum_; }
    int maximum() const { return maximum_; }
    int step() const { return step_; }
    QToolButton* decrementButton() const { return down_; }
    QToolButton* incrementButton() const { return up_; }
    QString text() const;

signals:
    /// Only for changes made with the buttons.
    void valueChanged(int value);

private:
    void stepBy(int steps);
    int onTheGrid(int value) const;
    void refresh();

    QString prefix_;
    int minimum_;
    int maximum_;
    int step_;
    int value_;
    QLabel* label_;
    QToolButton* down_;
    QToolButton* up_;
};

} // namespace DoravIVA
