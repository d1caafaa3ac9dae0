/*
 * Draws the subtitle tracks as a framed column of radio rows that work by mouse, keyboard and
 * screen reader. Rows hold no selection logic: they pass clicks and keys to the list, which
 * filters them and emits a request. The request alone does not move the radio mark; that happens
 * when setSelected is called with the new index. Both setTracks and setSelected end in
 * refreshRadios, which brings the marks, the Tab stop and the focus proxy into line with the
 * stored selection.
 */
#include "DoravIVA/JobPanel/TrackList.h"

#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Style.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace DoravIVA {

/// One track: radio, language and title, then codec, flags, events and the OCR mark.
class TrackRow : public QWidget {
public:
    // The row keeps its own pointer to the list because adding it to the rows layout makes the
    // inner frame its parent, so parentWidget() would not lead back to the list.
    TrackRow(TrackList* list, TalvoKit::SubtitleTrack track)
        : QWidget(list), list_(list), track_(std::move(track)) {
        setObjectName(QStringLiteral("track-%1").arg(track_.index));
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(12, 8, 12, 8);
        layout->setSpacing(10);
        radio_ = new QLabel(this);
        radio_->setFixedSize(18, 18);
        layout->addWidget(radio_, 0, Qt::AlignVCenter);

        auto* text = new QVBoxLayout;
        text->setSpacing(3);
        auto* first = new QHBoxLayout;
        first->setSpacing(8);
        QString name = QString::fromStdString(track_.languageName());
        // Indexing the first character of an empty string is out of range, so a track without a
        // language name skips the capital.
        if (!name.isEmpty())
            name[0] = name[0].toUpper();
        auto* language = new QLabel(name, this);
        Style::setWeight(language, QFont::Medium);
        first->addWidget(language);
        if (!track_.title.empty()) {
            auto* title = new ElidedLabel(this, Qt::ElideRight);
            title->setFullText(QString::fromStdString(track_.title));
            Style::setMuted(title);
            // The title takes all the spare width and elides within it; without a title a stretch
            // takes its place, so the language stays at the left either way.
            first->addWidget(title, 1);
        } else {
            first->addStretch(1);
        }
        text->addLayout(first);

        auto* second = new QHBoxLayout;
        second->setSpacing(6);
        second->addWidget(Style::mutedLabel(QString::fromStdString(track_.codec), this));
        for (const auto& flag : track_.flags()) {
            auto* tag = Style::mutedLabel(QString::fromStdString(flag), this);
            tag->setObjectName(QStringLiteral("tag"));
            tag->setStyleSheet(
                QStringLiteral("#tag { background: %1; border-radius: 4px; padding: 0px 5px; }")
                    .arg(Style::wash(Style::muted()).name()));
            second->addWidget(tag);
        }
        // The test is for a count being present, not for its value: a known count of 0 still shows
        // "0 eventos".
        if (track_.frameCount)
            second->addWidget(Style::mutedLabel(QString::number(*track_.frameCount) + " eventos", this));
        second->addStretch(1);
        if (!track_.isText()) {
            auto* ocr = new QLabel(QStringLiteral("necesita OCR"), this);
            ocr->setObjectName(QStringLiteral("ocr"));
            Style::setPointSizeDelta(ocr, -1.5);
            Style::setTextColour(ocr, Style::orange());
            second->addWidget(ocr);
        }
        text->addLayout(second);
        layout->addLayout(text, 1);

        setFocusPolicy(Qt::NoFocus);
        // The effect applies to the whole row, child labels included, and belongs to the row once
        // set.
        if (!track_.isText()) {
            auto* dim = new QGraphicsOpacityEffect(this);
            dim->setOpacity(0.3);
            setGraphicsEffect(dim);
        }
    }

    void setChosen(bool chosen) {
        // chosen_ starts false, so a new row that is not chosen would look unchanged; the empty
        // pixmap lets the first call through to draw its circle.
        if (chosen_ == chosen && !radio_->pixmap().isNull())
            return;
        chosen_ = chosen;
        radio_->setPixmap(chosen ? Style::symbol("largecircle.fill.circle", 18, Style::accent())
                                 : Style::symbol("circle", 18, Style::muted()));
        radio_->setProperty("chosen", chosen);
        // The flags of this event name which states changed, not their new values, so checked is
        // set here even when the row has just been unchosen. A listener reads the new value from
        // the row's state().
        QAccessible::State changed;
        changed.checked = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }
    bool isChosen() const { return chosen_; }

    /// The list's one keyboard stop is the chosen row, or the first text row while none is.
    /// A track that cannot be chosen takes no focus at all.
    void setTabStop(bool tabStop) {
        // StrongFocus accepts both Tab and a click, ClickFocus only a click, so Tab passes over
        // the other text rows while a click can still focus them.
        setFocusPolicy(!track_.isText() ? Qt::NoFocus : tabStop ? Qt::StrongFocus : Qt::ClickFocus);
    }

    /// What a screen reader says for the row: everything the row shows, in its order.
    QString spokenText() const {
        QStringList parts = {QString::fromStdString(track_.languageName())};
        if (!track_.title.empty())
            parts << QString::fromStdString(track_.title);
        parts << QString::fromStdString(track_.codec);
        for (const auto& flag : track_.flags())
            parts << QString::fromStdString(flag);
        if (track_.frameCount)
            parts << QString::number(*track_.frameCount) + " eventos";
        if (!track_.isText())
            parts << QStringLiteral("necesita OCR");
        return parts.join(QStringLiteral(", "));
    }

    const TalvoKit::SubtitleTrack& track() const { return track_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press that is dragged off the row and released outside it chooses nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            list_->rowClicked(track_);
    }

    // As in a group of radio buttons: the space bar chooses the focused row, the arrow keys
    // choose the next or previous text track and take the focus there.
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Space:
            list_->rowClicked(track_);
            break;
        case Qt::Key_Down:
        case Qt::Key_Right:
            list_->moveFrom(this, 1);
            break;
        case Qt::Key_Up:
        case Qt::Key_Left:
            list_->moveFrom(this, -1);
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

    void focusInEvent(QFocusEvent* event) override {
        QWidget::focusInEvent(event);
        // The focus ring exists only in paintEvent, so gaining focus schedules a repaint to draw
        // it and losing focus one to remove it.
        update();
    }

    void focusOutEvent(QFocusEvent* event) override {
        QWidget::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent* /*event*/) override {
        if (!hasFocus())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Style::accent(), 1.5));
        // The inset keeps the whole 1.5 wide stroke inside the row: in a row of 300 by 50 the ring
        // is 294 by 46, starting at (3, 2).
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 2, -3, -2), 6, 6);
    }

private:
    TrackList* list_;
    TalvoKit::SubtitleTrack track_;
    QLabel* radio_ = nullptr;
    bool chosen_ = false;
};

namespace {

/// A row as assistive technology reads it: a radio button named by what it shows, checked when
/// its track is the chosen one; a track that needs OCR is unavailable.
class AccessibleTrackRow : public QAccessibleWidget {
public:
    explicit AccessibleTrackRow(TrackRow* row) : QAccessibleWidget(row, QAccessible::RadioButton) {}

    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return row()->spokenText();
        return QAccessibleWidget::text(kind);
    }

    QAccessible::State state() const override {
        // Starts from the widget's own state, which carries focus and visibility, and adds the
        // radio button's. The mark is read from the row at each query, so there is no copy to fall
        // out of step.
        QAccessible::State state = QAccessibleWidget::state();
        state.checkable = true;
        state.checked = row()->isChosen();
        state.selectable = true;
        state.selected = row()->isChosen();
        // The row widget itself stays enabled and is only dimmed, so the unavailable state has to
        // be reported explicitly.
        if (!row()->track().isText())
            state.disabled = true;
        return state;
    }

    // Only the leaf matters to a listener: the labels inside say nothing the name does not.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int /*index*/) const override { return nullptr; }

private:
    // The constructor accepts only a TrackRow, so the downcast holds.
    TrackRow* row() const { return static_cast<TrackRow*>(widget()); }
};

// Qt offers objects of every kind to this factory; null means the object is not one of these two
// and leaves it to others. TrackRow has no Q_OBJECT, so neither its class name nor qobject_cast
// could identify it, hence the dynamic_cast.
QAccessibleInterface* accessibleTrackRow(const QString& /*className*/, QObject* object) {
    if (auto* list = qobject_cast<TrackList*>(object))
        // One group of radio buttons, named by its title.
        return new QAccessibleWidget(list, QAccessible::Grouping);
    if (auto* row = dynamic_cast<TrackRow*>(object))
        return new AccessibleTrackRow(row);
    return nullptr;
}

} // namespace

TrackList::TrackList(QWidget* parent) : QWidget(parent), frame_(new QFrame(this)) {
    // The factory serves the whole process, so the static initialiser installs it with the first
    // list built and later lists skip it.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleTrackRow);
        return true;
    }();
    (void)installed;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    title_ = Style::sectionTitle(QStringLiteral("&Pista a traducir"), this);
    // The label's mnemonic gives focus to its buddy, the list, which hands it on through the focus
    // proxy set in refreshRadios.
    title_->setBuddy(this);
    setAccessibleName(QStringLiteral("Pista a traducir"));
    layout->addWidget(title_);
    frame_->setObjectName(QStringLiteral("trackFrame"));
    Style::setPanel(frame_, palette().color(QPalette::Base), palette().color(QPalette::Mid));
    rowsLayout_ = new QVBoxLayout(frame_);
    rowsLayout_->setContentsMargins(0, 2, 0, 2);
    rowsLayout_->setSpacing(0);
    layout->addWidget(frame_);
}

// The selection is kept across a rebuild. If no new track has that index, no row is marked and the
// Tab stop falls back to the first text row.
void TrackList::setTracks(const std::vector<TalvoKit::SubtitleTrack>& tracks) {
    if (tracks == tracks_ && rows_.size() == tracks.size())
        return;
    tracks_ = tracks;
    // The pointers are dropped before the widgets go, so rows_ never refers to a row awaiting
    // deletion.
    rows_.clear();
    while (QLayoutItem* item = rowsLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion is deferred because a row may still be inside the mouse or key handler
            // whose request led here; hiding it keeps it from showing until then.
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    for (std::size_t i = 0; i < tracks_.size(); ++i) {
        // Dividers go between rows only, so 3 tracks make 5 layout items and a layout position is
        // not a position in rows_.
        if (i > 0) {
            // The divider starts where the text does, past the radio.
            auto* divider = new QWidget(frame_);
            auto* dividerLayout = new QHBoxLayout(divider);
            // 40 is the row's left margin of 12, the radio's 18 and the spacing of 10; a change to
            // any of them in TrackRow needs the same change here.
            dividerLayout->setContentsMargins(40, 0, 0, 0);
            auto* line = new QFrame(divider);
            line->setFixedHeight(1);
            line->setStyleSheet(
                QStringLiteral("background: %1;").arg(palette().color(QPalette::Midlight).name()));
            dividerLayout->addWidget(line);
            rowsLayout_->addWidget(divider);
        }
        auto* row = new TrackRow(this, tracks_[i]);
        rows_.push_back(row);
        rowsLayout_->addWidget(row);
    }
    refreshRadios();
}

void TrackList::setSelected(std::optional<int64_t> index) {
    // The index is stored even when no row has it, and nothing is emitted, so a listener can
    // answer selectionRequested by calling this without starting a loop.
    selected_ = index;
    refreshRadios();
}

void TrackList::setDisabled(bool disabled) {
    // Disabling the frame greys the rows and stops their input while the title stays enabled; the
    // flag is what rowClicked and moveFrom check for themselves.
    disabled_ = disabled;
    frame_->setEnabled(!disabled);
}

// Looks up the track's own index, which need not equal its position in the list; if two tracks
// shared one, the first would be returned.
QWidget* TrackList::row(int64_t index) const {
    for (TrackRow* row : rows_)
        if (row->track().index == index)
            return row;
    return nullptr;
}

void TrackList::rowClicked(const TalvoKit::SubtitleTrack& track) {
    // Clicks and the space bar both arrive here unfiltered, so this test is what keeps an OCR
    // track or a disabled list from asking for a selection.
    if (!track.isText() || disabled_)
        return;
    emit selectionRequested(track.index);
}

void TrackList::moveFrom(TrackRow* row, int direction) {
    if (disabled_)
        return;
    // The search runs over positions, not track indices. With rows text, OCR, text, moving down
    // from position 0 passes over 1 and requests 2; moving down again reaches 3, the size, and
    // does nothing. The position is signed, so moving up from 0 gives -1 and ends the loop.
    const auto from = std::find(rows_.begin(), rows_.end(), row);
    if (from == rows_.end())
        return;
    // The next text track that way; a dimmed one is passed over, the ends do not wrap.
    for (auto position = std::distance(rows_.begin(), from) + direction;
         position >= 0 && position < std::ssize(rows_); position += direction) {
        TrackRow* next = rows_[std::size_t(position)];
        if (!next->track().isText())
            continue;
        // The request goes out before the focus moves, so a listener that calls setSelected at
        // once has already made this row the Tab stop. The focus moves even if the listener leaves
        // the selection as it was.
        emit selectionRequested(next->track().index);
        next->setFocus(Qt::TabFocusReason);
        return;
    }
}

QWidget* TrackList::tabStop() const {
    // The first text row is taken provisionally and replaced if the chosen one comes later: with
    // text tracks 2, 3 and 5 and 5 selected, the stop goes from 2 to 5. A selected index that
    // belongs to an OCR track leaves the first text row.
    TrackRow* stop = nullptr;
    for (TrackRow* row : rows_)
        if (row->track().isText() && (stop == nullptr || selected_ == row->track().index))
            stop = row;
    return stop;
}

void TrackList::refreshRadios() {
    // Null when there is no text track; then no row takes Tab and the list's focus proxy is
    // cleared.
    QWidget* stop = tabStop();
    for (TrackRow* row : rows_) {
        // An empty selection equals no index, so every radio is cleared; rows whose mark does not
        // change return early and announce nothing.
        row->setChosen(selected_ == row->track().index);
        row->setTabStop(row == stop);
    }
    // The title's mnemonic and a focus given to the list land on that row.
    setFocusProxy(stop);
}

} // namespace DoravIVA
