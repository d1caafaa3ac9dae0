#pragma once

#include <QAbstractButton>

namespace DoravIVA {

/// An on/off switch drawn as a sliding knob in a pill, checkable like a check box.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace DoravIVA
