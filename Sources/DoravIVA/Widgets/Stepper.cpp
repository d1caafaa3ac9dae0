#include "DoravIVA/Widgets/Stepper.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <algorithm>

namespace DoravIVA {

Stepper::Stepper(QString prefix, int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent), prefix_(std::move(prefix)), minimum_(minimum), maximum_(maximum), step_(step),
      value_(minimum), label_(new QLabel(this)), down_(new QToolButton(this)), up_(new QToolButton(this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(label_);
    layout->addStretch();
    down_->setText(QStringLiteral("−"));
    up_->setText(QStringLiteral("+"));
    for (QToolButton* button : {down_, up_}) {
        button->setAutoRaise(false);
        button->setFixedSize(26, 22);
        button->setAutoRepeat(true);
        layout->addWidget(button);
    }
    down_->setAccessibleName(QStringLiteral("Menos"));
    up_->setAccessibleName(QStringLiteral("Más"));
    connect(down_, &QToolButton::clicked, this, [this] { stepBy(-1); });
    connect(up_, &QToolButton::clicked, this, [this] { stepBy(1); });
    refresh();
}

void Stepper::setValue(int value) {
    value_ = onTheGrid(value);
    refresh();
}

int Stepper::onTheGrid(int value) const {
    // The nearest step from the minimum, halves upwards, inside the range: a value stored by hand
    // or by an older version shows as one the buttons can reach and leave.
    const int clamped = std::clamp(value, minimum_, maximum_);
    const int steps = (clamped - minimum_ + step_ / 2) / step_;
    return std::min(minimum_ + steps * step_, maximum_);
}

QString Stepper::text() const {
    return label_->text();
}

void Stepper::stepBy(int steps) {
    const int next = onTheGrid(value_ + steps * step_);
    if (next == value_)
        return;
    value_ = next;
    refresh();
    emit valueChanged(value_);
}

void Stepper::refresh() {
    label_->setText(prefix_ + QString::number(value_));
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}

} // namespace DoravIVA
