#include "DoravIVA/Settings/BusyButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>

namespace DoravIVA {

BusyButton::BusyButton(const QString& title, const QString& busyText, QWidget* parent)
    : QPushButton(title, parent), title_(title), busyText_(busyText), bar_(new QProgressBar(this)),
      busyLabel_(new QLabel(busyText, this)) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(6);
    layout->addStretch();
    layout->addWidget(bar_, 0, Qt::AlignVCenter);
    layout->addWidget(busyLabel_, 0, Qt::AlignVCenter);
    layout->addStretch();
    bar_->setRange(0, 0); // indeterminate
    bar_->setTextVisible(false);
    bar_->setFixedSize(28, 8);
    busyLabel_->setForegroundRole(QPalette::PlaceholderText);
    // The inner layout would otherwise let the button stretch across its row.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    bar_->hide();
    busyLabel_->hide();
}

void BusyButton::setBusy(bool busy) {
    busy_ = busy;
    if (busy && hasFocus() && parentWidget() != nullptr) {
        // Disabled, the button would hand the focus on to the next field, where a key pressed
        // while waiting would land; it waits on the parent instead and comes back afterwards.
        parentWidget()->setFocus(Qt::OtherFocusReason);
        focusParked_ = true;
    }
    setEnabled(!busy);
    if (!busy && focusParked_) {
        focusParked_ = false;
        if (parentWidget()->hasFocus())
            setFocus(Qt::OtherFocusReason);
    }
    setText(busy ? QString() : title_);
    bar_->setVisible(busy);
    busyLabel_->setVisible(busy && !busyText_.isEmpty());
}

QSize BusyButton::sizeHint() const {
    // Wide enough for either face, so the row does not jump when the work starts.
    QSize size = QPushButton::sizeHint();
    const int titleWidth = fontMetrics().horizontalAdvance(title_) + 28;
    const int busyWidth = busyText_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(busyText_) + 28 + 6 + 28;
    size.setWidth(qMax(size.width(), qMax(titleWidth, busyWidth)));
    return size;
}

} // namespace DoravIVA
