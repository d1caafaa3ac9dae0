#include "DoravIVA/Widgets/Stepper.h"

#include "DoravIVA/Widgets/Style.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <algorithm>

namespace DoravIVA {
namespace {

/// What a screen reader hears for a stepper: a spin box with its label's name, its value and
/// its range, which it can also set.
class AccessibleStepper : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit AccessibleStepper(Stepper* stepper) : QAccessibleWidget(stepper, QAccessible::SpinBox) {}

    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override {
        switch (kind) {
        case QAccessible::Name:
            return stepper()->name();
        case QAccessible::Value:
            return QString::number(stepper()->value());
        default:
            return QAccessibleWidget::text(kind);
        }
    }

    QVariant currentValue() const override { return stepper()->value(); }
    void setCurrentValue(const QVariant& value) override {
        stepper()->stepBy((value.toInt() - stepper()->value()) / stepper()->step());
    }
    QVariant maximumValue() const override { return stepper()->maximum(); }
    QVariant minimumValue() const override { return stepper()->minimum(); }
    QVariant minimumStepSize() const override { return stepper()->step(); }

private:
    Stepper* stepper() const { return static_cast<Stepper*>(widget()); }
};

QAccessibleInterface* accessibleStepper(const QString& /*className*/, QObject* object) {
    if (auto* stepper = qobject_cast<Stepper*>(object))
        return new AccessibleStepper(stepper);
    return nullptr;
}

} // namespace

Stepper::Stepper(QString prefix, int minimum, int maximum, int step, QWidget* parent)
    : QWidget(parent), prefix_(std::move(prefix)), minimum_(minimum), maximum_(maximum), step_(step),
      value_(minimum), label_(new QLabel(this)), down_(new QToolButton(this)), up_(new QToolButton(this)) {
    static const bool installed = [] {
        QAccessible::installFactory(accessibleStepper);
        return true;
    }();
    (void)installed;
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    label_->setBuddy(this);
    layout->addWidget(label_);
    layout->addStretch();
    down_->setText(QStringLiteral("−"));
    up_->setText(QStringLiteral("+"));
    for (QToolButton* button : {down_, up_}) {
        button->setAutoRaise(false);
        button->setFixedSize(26, 22);
        button->setAutoRepeat(true);
        // The stepper itself keeps the focus: a button disabled at a limit cannot send it on.
        button->setFocusPolicy(Qt::NoFocus);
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
    return QString(label_->text()).remove('&');
}

QString Stepper::name() const {
    QString name = QString(prefix_).remove('&').trimmed();
    if (name.endsWith(':'))
        name.chop(1);
    return name;
}

void Stepper::stepBy(int steps) {
    const int next = onTheGrid(value_ + steps * step_);
    if (next == value_)
        return;
    value_ = next;
    refresh();
    QAccessibleValueChangeEvent changed(this, value_);
    QAccessible::updateAccessibility(&changed);
    emit valueChanged(value_);
}

void Stepper::keyPressEvent(QKeyEvent* event) {
    const int range = (maximum_ - minimum_) / step_;
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        stepBy(1);
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        stepBy(-1);
        break;
    case Qt::Key_PageUp:
        stepBy(std::max(1, range / 4));
        break;
    case Qt::Key_PageDown:
        stepBy(-std::max(1, range / 4));
        break;
    case Qt::Key_Home:
        stepBy(-range - 1);
        break;
    case Qt::Key_End:
        stepBy(range + 1);
        break;
    default:
        QWidget::keyPressEvent(event);
    }
}

void Stepper::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void Stepper::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void Stepper::paintEvent(QPaintEvent* /*event*/) {
    if (!hasFocus())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Style::accent(), 1.5));
    painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 5, 5);
}

void Stepper::refresh() {
    label_->setText(prefix_ + QString::number(value_));
    down_->setEnabled(value_ > minimum_);
    up_->setEnabled(value_ < maximum_);
}

} // namespace DoravIVA
