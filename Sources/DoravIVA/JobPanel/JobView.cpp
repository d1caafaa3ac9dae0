/*
 * Builds the panel for one open file as a header, a scrolling column and a stacked footer, and
 * keeps it in step with AppState. Presses here start and stop no job themselves: they change the
 * state or the preferences, or leave as request signals for the owner to act on. AppState's
 * changed signal then runs refresh, which rewrites the widgets from the state and compares the
 * phase it last showed with the present one to notice a job ending. One force switch serves the
 * whole life of the view and moves in and out of the Spanish notice as that is rebuilt. Tab order
 * is computed from the widgets on screen at each key press.
 */
#include "DoravIVA/JobPanel/JobView.h"

#include "DoravIVA/Desktop/FileRevealer.h"
#include "DoravIVA/JobPanel/GlossaryPanel.h"
#include "DoravIVA/JobPanel/OptionsPanel.h"
#include "DoravIVA/JobPanel/ResultPanel.h"
#include "DoravIVA/JobPanel/TrackList.h"
#include "DoravIVA/JobPanel/WarningsPanel.h"
#include "DoravIVA/Model/Format.h"
#include "DoravIVA/Widgets/ElidedLabel.h"
#include "DoravIVA/Widgets/Notice.h"
#include "DoravIVA/Widgets/Style.h"
#include "DoravIVA/Widgets/ToggleSwitch.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/PlatformWords.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace DoravIVA {
namespace {

using Kind = AppState::Phase::Kind;

// The line's colour is read from the parent's palette once, when the divider is made, and fixed in
// its style sheet.
QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    line->setStyleSheet(QStringLiteral("color: %1;").arg(parent->palette().color(QPalette::Mid).name()));
    return line;
}

// The length is passed along because a string_view need not end in a null byte.
QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

/// The job's progress as assistive technology reads it: its value and range, and as its text
/// the percentage the bar would show ("50 %"), not the raw count of thousandths.
class AccessibleJobProgress : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    // Takes a QProgressBar and nothing wider, which is what lets bar() cast the widget back
    // without a check.
    explicit AccessibleJobProgress(QProgressBar* bar) : QAccessibleWidget(bar, QAccessible::ProgressBar) {}

    // Qt asks for optional interfaces through this untyped pointer. The cast to the second base
    // class matters: that base sits at another address inside the object, so returning plain
    // `this` would hand Qt the wrong pointer.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    // QProgressBar::text() fills in the format even while the bar paints no text, so a value of
    // 500 in the range 0 to 1000 reads "50 %". With the busy range 0 to 0 Qt returns an empty
    // string.
    QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Value)
            return bar()->text();
        return QAccessibleWidget::text(kind);
    }
    QVariant currentValue() const override { return bar()->value(); }
    void setCurrentValue(const QVariant& /*value*/) override {} // only the job moves it
    QVariant maximumValue() const override { return bar()->maximum(); }
    QVariant minimumValue() const override { return bar()->minimum(); }
    QVariant minimumStepSize() const override { return 0; }

private:
    QProgressBar* bar() const { return static_cast<QProgressBar*>(widget()); }
};

// Qt offers objects of many classes to this factory, so it claims just the progress bar that
// carries the object name set in makeFooter. If the name changes in one place and not the other,
// the bar falls back to Qt's own description, with the thousandths as its value.
QAccessibleInterface* accessibleJobProgress(const QString& /*className*/, QObject* object) {
    auto* bar = qobject_cast<QProgressBar*>(object);
    if (bar != nullptr && bar->objectName() == QLatin1String("jobProgress"))
        return new AccessibleJobProgress(bar);
    // Null tells Qt that this factory declines, and it goes on to the other ones.
    return nullptr;
}

/// `widget` and every widget inside it that Tab reaches, in the order of the widget tree.
void appendTabStops(QWidget* widget, QList<QWidget*>& stops) {
    // TabFocus is one bit of the policy; StrongFocus and WheelFocus contain it too, so the bit is
    // tested rather than the whole value.
    if ((widget->focusPolicy() & Qt::TabFocus) != 0)
        stops << widget;
    // children() also holds layouts and other plain objects, which the cast drops. Child windows,
    // such as an open dialog, keep a focus order of their own and are left out.
    for (QObject* child : widget->children())
        if (auto* inner = qobject_cast<QWidget*>(child); inner != nullptr && !inner->isWindow())
            appendTabStops(inner, stops);
}

} // namespace

// Both references are kept, so the state and the preferences must outlive the view. The widgets
// are all made before the first refresh at the end, since that uses nearly every pointer without a
// null check.
JobView::JobView(AppState& state, Preferences& preferences, QWidget* parent)
    : QWidget(parent), state_(state), preferences_(preferences) {
    // A static local is initialised once per process, so further views do not register the factory
    // again.
    static const bool installed = [] {
        QAccessible::installFactory(accessibleJobProgress);
        return true;
    }();
    (void)installed;
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(makeHeader());
    layout->addWidget(divider(this));

    scroll_ = new QScrollArea(this);
    QScrollArea* scroll = scroll_;
    // The content takes the width of the viewport. With the horizontal bar switched off this is
    // what makes long labels wrap instead of running out of sight.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Not a stop of its own: it scrolls to whichever control inside gets the focus.
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(scroll);
    content->setObjectName(QStringLiteral("jobContent"));
    // Kept as a member because setNotice inserts into this column later and tabStops walks it from
    // top to bottom.
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(20, 20, 20, 20);
    column_->setSpacing(16);
    tracks_ = new TrackList(content);
    column_->addWidget(tracks_);
    subtitleSummary_ = new QLabel(content);
    subtitleSummary_->setObjectName(QStringLiteral("subtitleSummary"));
    subtitleSummary_->setContentsMargins(14, 12, 14, 12);
    Style::setPanel(subtitleSummary_, palette().color(QPalette::Base), palette().color(QPalette::Mid));
    column_->addWidget(subtitleSummary_);
    // The switch starts hidden and outside every layout. setNotice gives it a place when the file
    // has a full Spanish track.
    force_ = new ToggleSwitch(this);
    force_->hide();
    force_->setAccessibleName(QStringLiteral("Traducir igual"));
    force_->setAccessibleDescription(QStringLiteral("Este archivo ya tiene una pista en español."));
    // Unlike the Spanish notice, which is deleted and rebuilt, this one keeps its place in the
    // column and is only shown or hidden.
    cancelled_ = new Notice(Notice::Kind::info, {}, nullptr, content);
    cancelled_->setObjectName(QStringLiteral("cancelledNotice"));
    cancelled_->hide();
    column_->addWidget(cancelled_);
    options_ = new OptionsPanel(preferences_, content);
    column_->addWidget(options_);
    glossary_ = new GlossaryPanel(Preferences::guideDirectory(), content);
    column_->addWidget(glossary_);
    result_ = new ResultPanel(content);
    column_->addWidget(result_);
    warnings_ = new WarningsPanel(content);
    column_->addWidget(warnings_);
    column_->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    layout->addWidget(divider(this));
    layout->addWidget(makeFooter());

    // A selection that arrives while a job works is dropped, so the state keeps the track it had.
    connect(tracks_, &TrackList::selectionRequested, this, [this](int64_t index) {
        if (state_.phase().kind != Kind::working)
            state_.setSelectedTrack(index);
    });
    // Carries a person's press to the state. The way back, from state to switch, is in refresh and
    // is blocked from signalling so that the two do not feed each other.
    connect(force_, &ToggleSwitch::toggled, this, [this](bool on) { state_.setForce(on); });
    connect(options_, &OptionsPanel::outputChosen, this,
            [this](const std::filesystem::path& url) { state_.setOutputURL(url); });
    connect(&state_, &AppState::changed, this, &JobView::refresh);
    // The engine summary depends on the preferences alone, so it has its own slot and does not
    // wait for a state change.
    connect(&preferences_, &Preferences::changed, this, &JobView::refreshSummary);
    // A sidecar switched on, or SDH stripping that renames a subtitle file, moves the output.
    connect(&preferences_, &Preferences::changed, this, [this] {
        // The output is planned anew only between jobs; during a run the planned path is left as
        // it is.
        if (state_.phase().kind != Kind::working)
            state_.planOutput(preferences_);
    });
    // The connections above act on later changes only, so the first fill is done by hand.
    refresh();
    refreshSummary();
}

QWidget* JobView::makeHeader() {
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(20, 14, 14, 14);
    row->setSpacing(12);
    row->addWidget(Style::symbolLabel("film", 30, Style::muted(), header));
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    fileName_ = new ElidedLabel(header);
    Style::setPointSizeDelta(fileName_, 2);
    Style::setWeight(fileName_, QFont::DemiBold);
    names->addWidget(fileName_);
    fileDetails_ = Style::mutedLabel({}, header);
    names->addWidget(fileDetails_);
    // The stretch gives the names all the spare width, which keeps the close button at the right
    // edge.
    row->addLayout(names, 1);
    close_ = new QToolButton(header);
    close_->setAutoRaise(true);
    close_->setIcon(QIcon(Style::symbol("xmark.circle.fill", 20, Style::muted())));
    close_->setIconSize(QSize(20, 20));
    close_->setToolTip(QStringLiteral("Cerrar este archivo"));
    close_->setAccessibleName(QStringLiteral("Cerrar este archivo"));
    close_->setStyleSheet(QStringLiteral("QToolButton { border: none; }"));
    // The view closes nothing itself. The signal is passed on, and the same one serves the button
    // for translating another file.
    connect(close_, &QToolButton::clicked, this, &JobView::resetRequested);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    return header;
}

// Makes the three footer pages once. refresh picks the page to show and fills it, so nothing here
// depends on the current state.
QWidget* JobView::makeFooter() {
    footer_ = new QStackedWidget(this);
    // A stacked widget's size hint covers its largest page. With a fixed vertical policy the
    // footer therefore keeps one height when the pages change.
    footer_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);

    workingFooter_ = new QWidget(footer_);
    {
        auto* row = new QHBoxLayout(workingFooter_);
        row->setContentsMargins(20, 12, 20, 12);
        row->setSpacing(16);
        auto* left = new QVBoxLayout;
        left->setSpacing(5);
        auto* labels = new QHBoxLayout;
        labels->setSpacing(8);
        stageLabel_ = new QLabel(workingFooter_);
        Style::setWeight(stageLabel_, QFont::Medium);
        labels->addWidget(stageLabel_);
        // The translating detail grows with waits and estimates: it shortens at its end rather
        // than widen the window.
        detailLabel_ = new ElidedLabel(workingFooter_, Qt::ElideRight);
        Style::setMuted(detailLabel_);
        labels->addWidget(detailLabel_, 1);
        left->addLayout(labels);
        progress_ = new QProgressBar(workingFooter_);
        // accessibleJobProgress looks for exactly this name.
        progress_->setObjectName(QStringLiteral("jobProgress"));
        progress_->setTextVisible(false);
        // Not painted, since the text is hidden, but AccessibleJobProgress reads the percentage
        // out through this format.
        progress_->setFormat(QStringLiteral("%p %"));
        progress_->setAccessibleName(QStringLiteral("Progreso"));
        progress_->setFixedHeight(8);
        left->addWidget(progress_);
        row->addLayout(left, 1);
        cancel_ = new QPushButton(QStringLiteral("Ca&ncelar"), workingFooter_);
        Style::setLarge(cancel_);
        connect(cancel_, &QPushButton::clicked, this, &JobView::cancelRequested);
        row->addWidget(cancel_);
    }
    footer_->addWidget(workingFooter_);

    finishedFooter_ = new QWidget(footer_);
    {
        auto* row = new QHBoxLayout(finishedFooter_);
        row->setContentsMargins(20, 12, 20, 12);
        row->setSpacing(10);
        row->addWidget(Style::symbolLabel("checkmark.circle.fill", 22, Style::green(), finishedFooter_));
        elapsed_ = new QLabel(finishedFooter_);
        Style::setWeight(elapsed_, QFont::Medium);
        row->addWidget(elapsed_, 1);
        // The ampersand in front turns the first letter of the platform's wording into the
        // button's Alt shortcut.
        reveal_ = new QPushButton(
            "&" + QString::fromStdString(TalvoKit::PlatformWords::revealInFileManager()), finishedFooter_);
        Style::setLarge(reveal_);
        // The result is looked up at the press, not captured when the button is made, because each
        // job brings a new one and the state may hold none.
        connect(reveal_, &QPushButton::clicked, this, [this] {
            if (state_.result())
                FileRevealer::reveal(state_.result()->outputURL);
        });
        row->addWidget(reveal_);
        another_ = new QPushButton(QStringLiteral("Traducir ot&ro"), finishedFooter_);
        Style::setPrimary(another_);
        Style::setDefaultButton(another_, this);
        connect(another_, &QPushButton::clicked, this, &JobView::resetRequested);
        row->addWidget(another_);
    }
    footer_->addWidget(finishedFooter_);

    readyFooter_ = new QWidget(footer_);
    {
        auto* row = new QHBoxLayout(readyFooter_);
        row->setContentsMargins(20, 12, 20, 12);
        row->setSpacing(16);
        summary_ = Style::mutedLabel({}, readyFooter_);
        // The summary comes from the preferences; as plain text, a character such as "<" is shown
        // and not read as markup.
        summary_->setTextFormat(Qt::PlainText);
        summary_->setWordWrap(true);
        row->addWidget(summary_, 1);
        start_ = new QPushButton(QStringLiteral("Traducir al españ&ol"), readyFooter_);
        Style::setPrimary(start_);
        Style::setDefaultButton(start_, this);
        // Instructions typed a moment ago reach the run that starts now.
        connect(start_, &QPushButton::clicked, options_, &OptionsPanel::saveInstructions);
        // Must stay below the connection above. Qt calls slots in the order they were connected,
        // so pending instructions are written before anyone hears that a run should start.
        connect(start_, &QPushButton::clicked, this, &JobView::startRequested);
        row->addWidget(start_);
    }
    footer_->addWidget(readyFooter_);
    return footer_;
}

void JobView::collapse() {
    options_->setShowAdvanced(false);
    warnings_->setExpanded(false);
}

// Only 1 takes the singular; an empty list reads "0 pistas de subtítulos".
QString JobView::trackCount(std::size_t count) {
    return QString::number(count) + " pista" + (count == 1 ? "" : "s") + " de subtítulos";
}

QString JobView::subtitleFileSummary(const TalvoKit::SubtitleTrack& track) {
    // An unknown count is shown as 0, in the plural.
    const auto count = track.frameCount.value_or(0);
    // Any codec other than "ass" is labelled SubRip, so a further subtitle format would need its
    // own case here.
    return text(track.codec == "ass" ? "ASS/SSA" : "SubRip") + "  ·  " + QString::number(count) +
           (count == 1 ? " subtítulo" : " subtítulos") + "  ·  " +
           QString::fromStdString(track.languageName());
}

QString JobView::details(const TalvoKit::MediaInfo& info) {
    // SI units count in thousands: 1,500,000 bytes are one and a half MB, written with the
    // locale's decimal sign.
    const QString size = QLocale().formattedDataSize(info.sizeBytes, 1, QLocale::DataSizeSIFormat);
    // The size test also guards front(). A subtitle file with no track, or with several, gets the
    // general line with duration and track count.
    if (TalvoKit::TranslationJob::isSubtitleFile(info.url) && info.tracks.size() == 1)
        return size + "  ·  " + subtitleFileSummary(info.tracks.front());
    return size + "  ·  " + QString::fromStdString(Format::duration(info.duration)) + "  ·  " +
           trackCount(info.tracks.size());
}

void JobView::refresh() {
    const bool working = state_.phase().kind == Kind::working;
    const auto& info = state_.info();

    // With no source open the label is emptied, so the name of an earlier file does not linger.
    fileName_->setFullText(
        state_.sourceURL() ? QString::fromStdString(state_.sourceURL()->filename().string()) : QString());
    fileDetails_->setVisible(info.has_value());
    if (info)
        fileDetails_->setText(details(*info));
    close_->setEnabled(!working);

    // A subtitle file is its own one track: what it holds stands where a video's list would.
    const bool subtitleSource = state_.isSubtitleSource() && info && info->tracks.size() == 1;
    // The track list and the subtitle summary never show together, and with no file information
    // neither shows.
    tracks_->setVisible(info.has_value() && !subtitleSource);
    subtitleSummary_->setVisible(subtitleSource);
    if (subtitleSource)
        subtitleSummary_->setText(subtitleFileSummary(info->tracks.front()));
    if (info)
        tracks_->setTracks(info->tracks);
    // Comes after setTracks so that the selection is applied to the new rows and not to those of
    // the file before.
    tracks_->setSelected(state_.selectedTrack());
    tracks_->setDisabled(working);

    // No information about the file counts as no status, which removes a notice left from the
    // previous file.
    setNotice(info ? std::optional(info->spanishStatus()) : std::nullopt);
    {
        // Without the blocker, setChecked would emit toggled and send the value straight back to
        // the state that it came from.
        const QSignalBlocker blocker(force_);
        force_->setChecked(state_.force());
    }
    force_->setEnabled(!working);

    options_->setOutputURL(state_.outputURL());
    options_->setSubtitleSource(state_.isSubtitleSource());
    options_->setDisabled(working);
    // The folder that holds the source, "/videos" for "/videos/a.mkv". The instructions and the
    // glossary both go by it, so files from one folder share them.
    const auto folder = state_.sourceURL() ? std::optional(state_.sourceURL()->parent_path()) : std::nullopt;
    options_->setSourceFolder(folder);
    glossary_->setFolder(folder);
    glossary_->setDisabled(working);

    // Both are required: a finished phase without a result shows no result panel and falls through
    // to the ready footer.
    const bool showResult = state_.phase().kind == Kind::finished && state_.result();
    if (showResult)
        result_->setResult(*state_.result());
    result_->setVisible(showResult);
    warnings_->setWarnings(state_.warnings());
    warnings_->setVisible(!state_.warnings().empty());

    // shownPhase_ still holds the phase of the previous refresh here. Later refreshes in the
    // finished phase fail this test, so they leave the reader's scroll position alone.
    if (showResult && shownPhase_ != Kind::finished) {
        // Bring the outcome, which sits at the end, into view once, when the job has just ended.
        QTimer::singleShot(0, this, [this] {
            // Runs on the next turn of the event loop, once the result panel just made visible has
            // been laid out. Read at once, the maximum would still be that of the shorter column.
            scroll_->verticalScrollBar()->setValue(scroll_->verticalScrollBar()->maximum());
        });
    }
    // A run that goes back to ready was cancelled: say so until the next run or file.
    const Kind phase = state_.phase().kind;
    // A refresh that goes from ready to ready takes neither branch, so the message stays up while
    // options are changed.
    if (shownPhase_ == Kind::working && phase == Kind::ready)
        showCancelled(true);
    else if (phase != Kind::ready)
        showCancelled(false);
    // Covers every way out of a run, finished or cancelled.
    if (shownPhase_ == Kind::working && !working)
        glossary_->reload(); // the run's brief may have proposed entries
    // Updated only after the comparisons above; any earlier and no change of phase would be seen.
    shownPhase_ = phase;

    if (working) {
        footer_->setCurrentWidget(workingFooter_);
        stageLabel_->setText(text(TalvoKit::label(state_.stage())));
        detailLabel_->setFullText(QString::fromStdString(state_.detail()));
        detailLabel_->setVisible(!state_.detail().empty());
        if (const auto progress = state_.progress()) {
            progress_->setRange(0, 1000);
            // Progress is a fraction turned into thousandths: 0.4567 becomes 457, and 1.2 is
            // clamped to 1 and becomes 1000.
            progress_->setValue(int(std::lround(std::clamp(*progress, 0.0, 1.0) * 1000)));
        } else {
            // When the progress is unknown, an empty range makes Qt draw a busy bar with no value.
            progress_->setRange(0, 0);
        }
        // Built from the full detail, not the shortened one on screen, as "stage: detail", or the
        // stage alone when there is no detail.
        progress_->setAccessibleDescription(
            stageLabel_->text() + (state_.detail().empty() ? QString() : ": " + detailLabel_->fullText()));
        // A job asked to stop is still ending; a second press would change nothing.
        cancel_->setEnabled(!state_.stopping());
    } else if (showResult) {
        footer_->setCurrentWidget(finishedFooter_);
        elapsed_->setText("Listo en " + QString::fromStdString(Format::elapsed(state_.result()->elapsed)));
    } else {
        footer_->setCurrentWidget(readyFooter_);
        // A file that has Spanish already is translated only once "Traducir igual" is on.
        const bool hasSpanish = info && info->spanishStatus() == TalvoKit::MediaInfo::SpanishStatus::full;
        // A track must be chosen in any case. Spanish that is merely forced does not hold the
        // button back, since only the full status sets hasSpanish.
        start_->setEnabled(state_.selectedTrack().has_value() && (!hasSpanish || state_.force()));
    }
}

QList<QWidget*> JobView::tabStops() const {
    // Rows and notices come and go with the file and would join Qt's focus chain at its end, so
    // the order is worked out from the screen itself: the header, the column from the top, the
    // footer; only what Tab can reach now.
    QList<QWidget*> stops = {close_};
    // The stretch at the end of the column is an item without a widget, hence the null check.
    for (int index = 0; index < column_->count(); ++index)
        if (QWidget* item = column_->itemAt(index)->widget())
            appendTabStops(item, stops);
    // This gathers the controls of all three footer pages; those on the two hidden pages drop out
    // in the filter below.
    appendTabStops(footer_, stops);
    // Both tests take the parents into account, so a control inside a disabled panel or a folded
    // section goes too. While the view itself is hidden the list is empty.
    stops.removeIf([](const QWidget* stop) { return !stop->isVisible() || !stop->isEnabled(); });
    return stops;
}

// Qt passes Tab and Shift+Tab up from the focused child to here. Returning true ends the search,
// so the focus circles within the view for as long as it has a stop.
bool JobView::focusNextPrevChild(bool next) {
    const QList<QWidget*> stops = tabStops();
    if (stops.isEmpty())
        return QWidget::focusNextPrevChild(next);
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    const qsizetype count = stops.size();
    // Focus that is not on a stop enters at the first one going forward and at the last going
    // back. Otherwise it wraps: with 5 stops, forward from 4 gives (4 + 1) % 5 = 0, and back from
    // 0 gives (0 + 4) % 5 = 4.
    const qsizetype target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    stops[target]->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    return true;
}

// The wording follows the cache preference as it stands at the moment of showing, because resuming
// is promised only with the cache on.
void JobView::showCancelled(bool show) {
    if (show)
        cancelled_->setNotice(
            Notice::Kind::info,
            preferences_.useCache()
                ? QStringLiteral("Cancelaste la traducción; no se escribió ningún archivo. Lo ya traducido "
                                 "quedó en la caché: si volvés a empezar, sigue desde ahí.")
                : QStringLiteral("Cancelaste la traducción; no se escribió ningún archivo."));
    cancelled_->setVisible(show);
}

void JobView::focusFirstControl() {
    // Where a person starts: the track to translate, or the button that translates it.
    QWidget* stop = tracks_->isVisibleTo(this) ? tracks_->tabStop() : nullptr;
    // isVisibleTo asks whether a control would show once the view does, so this also works before
    // the view is on screen. For a subtitle file the list is hidden, and the start button is tried
    // next.
    if (stop != nullptr && stop->isEnabled())
        stop->setFocus(Qt::OtherFocusReason);
    else if (start_->isVisibleTo(this) && start_->isEnabled())
        start_->setFocus(Qt::OtherFocusReason);
    else
        tracks_->setFocus(Qt::OtherFocusReason);
}

void JobView::refreshSummary() {
    summary_->setText(QString::fromStdString(preferences_.engineConfiguration().summary()));
}

// refresh calls this at every state change, so the notice is rebuilt only when the status differs.
// Rebuilding each time would take the focus away from the switch inside it.
void JobView::setNotice(std::optional<TalvoKit::MediaInfo::SpanishStatus> status) {
    using Status = TalvoKit::MediaInfo::SpanishStatus;
    // "No Spanish" and "no file information" are folded into one empty value, so moving between
    // them changes nothing.
    if (status == Status::none)
        status.reset();
    if (status == noticeStatus_)
        return;
    noticeStatus_ = status;
    if (notice_ != nullptr) {
        // The switch outlives the notice that carries it.
        force_->setParent(this);
        force_->hide();
        // deleteLater waits for the event loop; hiding now keeps the old notice from standing
        // beside its successor until then.
        notice_->hide();
        notice_->deleteLater();
        notice_ = nullptr;
    }
    if (!status)
        return;
    if (*status == Status::full) {
        // Made without a parent, because the Notice constructor adopts it.
        auto* accessory = new QWidget;
        auto* row = new QHBoxLayout(accessory);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        auto* label = new QLabel(QStringLiteral("Traducir &igual"), accessory);
        // The label's Alt shortcut acts on its buddy, the switch.
        label->setBuddy(force_);
        row->addWidget(label);
        force_->setParent(accessory);
        row->addWidget(force_);
        // Changing a widget's parent hides it, so it has to be shown again explicitly.
        force_->show();
        notice_ = new Notice(Notice::Kind::info,
                             QStringLiteral("Este archivo ya tiene una pista en español."), accessory);
    } else {
        // A forced track does not hold back the start button, so this notice carries no switch.
        notice_ = new Notice(
            Notice::Kind::info,
            QStringLiteral(
                "Solo hay español en una pista forzada, que traduce carteles sueltos y no los diálogos. Se generará una completa."));
    }
    // The place is found from its neighbour: with the track list at 0 and the summary at 1, the
    // notice goes in at 2, above the cancel message. The column's widget becomes its parent and
    // owner.
    column_->insertWidget(column_->indexOf(subtitleSummary_) + 1, notice_);
}

} // namespace DoravIVA
