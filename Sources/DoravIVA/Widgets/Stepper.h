#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QToolButton;

namespace DoravIVA {

/// A label that names a whole number and shows its current value, with a pair of buttons that
/// move it by a fixed step within a range. A button that would leave the range is disabled.
///
/// It is one keyboard stop, like a spin box: the arrow and page keys step the value, Home and
/// End go to the limits, and the focus stays on it at either limit (the buttons are for the
/// pointer only). Assistive technology reads it as a spin box named after its label, with the
/// value, the range and the step. A `&` in the prefix marks the label's mnemonic letter.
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
    /// The label as shown, without the mnemonic mark: "Pedidos en paralelo: 3".
    QString text() const;
    /// What the label names, without the value: "Pedidos en paralelo".
    QString name() const;
    /// Moves the value by `steps` steps within the range, as the buttons and keys do, and
    /// emits `valueChanged` when it changed.
    void stepBy(int steps);

signals:
    /// Only for changes made with the buttons, the keys or assistive technology.
    void valueChanged(int value);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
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
