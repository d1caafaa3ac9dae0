/*
 * Shows why a job failed, with buttons for the settings, a retry and a fresh start. It decides
 * nothing: the buttons become signals, and the window supplies the text through setMessage and
 * says through setCanRetry whether a retry makes sense. The message sits in a scroll area of fixed
 * width whose height is worked out for each text, so a short one takes little room and a long one
 * can't push the buttons away.
 */
#include "DoravIVA/MainWindow/FailureView.h"

#include "DoravIVA/Widgets/Style.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace DoravIVA {
namespace {

constexpr int maximumMessageWidth = 460;
constexpr int maximumMessageHeight = 180;

} // namespace

FailureView::FailureView(QWidget* parent)
    : QWidget(parent), message_(new QLabel), settings_(new QPushButton(QStringLiteral("Ajustes…"))),
      retry_(new QPushButton(QStringLiteral("Reintentar"))),
      reset_(new QPushButton(QStringLiteral("Empezar de nuevo"))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->setSpacing(16);
    layout->addStretch(1);
    layout->addWidget(Style::symbolLabel("exclamationmark.triangle", 56, Style::orange(), this), 0,
                      Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("No pude completar el trabajo"), this);
    Style::setPointSizeDelta(title, 4);
    Style::setWeight(title, QFont::DemiBold);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);

    scroll_ = new QScrollArea(this);
    QScrollArea* scroll = scroll_;
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the label follow the viewport's width, so the text wraps there and needs no horizontal
    // scrolling.
    scroll->setWidgetResizable(true);
    scroll->setFixedWidth(maximumMessageWidth);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFocusPolicy(Qt::NoFocus); // the message inside takes the focus, not its frame
    scroll->viewport()->setAutoFillBackground(false);
    message_->setParent(scroll);
    message_->setAutoFillBackground(false);
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    message_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    Style::setMuted(message_);
    scroll->setWidget(message_);
    layout->addWidget(scroll, 0, Qt::AlignHCenter);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    Style::setLarge(settings_);
    Style::setLarge(retry_);
    Style::setPrimary(reset_);
    // One row, one height: a styled button and a native one measure differently.
    int height = 0;
    // Measured after the styling above, which can change the size hints. Hints of 28, 28 and 32
    // give all three buttons a height of 32.
    for (QPushButton* button : {settings_, retry_, reset_})
        height = std::max(height, button->sizeHint().height());
    for (QPushButton* button : {settings_, retry_, reset_}) {
        button->setParent(this);
        button->setFixedHeight(height);
        buttons->addWidget(button);
    }
    Style::setDefaultButton(reset_, this);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    layout->addStretch(1);

    connect(settings_, &QPushButton::clicked, this, &FailureView::settingsRequested);
    connect(retry_, &QPushButton::clicked, this, &FailureView::retryRequested);
    connect(reset_, &QPushButton::clicked, this, &FailureView::resetRequested);
    // Hidden until the window finds that there is something to retry.
    setCanRetry(false);
}

void FailureView::setMessage(const QString& message) {
    message_->setText(message);
    // As tall as the message, up to the limit; a longer one scrolls.
    const int scrollBar = scroll_->verticalScrollBar()->sizeHint().width();
    // Room for the scroll bar is taken off even when it won't show, so the height is enough for
    // the narrower text as well.
    const int height = message_->heightForWidth(maximumMessageWidth - scrollBar);
    // A text 100 high gives an area of 102; one of 400 is cut to 180 and scrolls.
    scroll_->setFixedHeight(std::min(maximumMessageHeight, height + 2));
}

void FailureView::setCanRetry(bool canRetry) {
    // A hidden button leaves the row's layout, and the stretches at both ends centre the other two
    // again.
    retry_->setVisible(canRetry);
}

} // namespace DoravIVA
