/*
 * Ties the window to its AppState: requests from the screens go into the state, and its changed
 * signal brings every update back through refresh, which picks the screen, the title and the
 * taskbar progress from the current phase. Files from the dialog, a drop, the relay or a retry all
 * pass through load, which first asks about a run in progress. shownPhase_ remembers the phase of
 * the last refresh, so that work tied to a transition, such as the closing notification or the
 * verdict on a missing ffmpeg, is done once and not on each change.
 */
#include "DoravIVA/MainWindow/ContentView.h"

#include "DoravIVA/Desktop/DesktopFeedback.h"
#include "DoravIVA/Desktop/OpenFileRelay.h"
#include "DoravIVA/Desktop/SettingsPresenter.h"
#include "DoravIVA/JobPanel/JobView.h"
#include "DoravIVA/MainWindow/CancelRunQuestion.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/FailureView.h"
#include "DoravIVA/Settings/SettingsView.h"
#include "DoravIVA/Widgets/Style.h"
#include "DoravIVA/Widgets/SymbolIcon.h"

#include <QAction>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMimeData>
#include <QProgressBar>
#include <QPropertyAnimation>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace DoravIVA {
namespace {

using Kind = AppState::Phase::Kind;

constexpr int phaseAnimationMilliseconds = 200;

QWidget* makeInspectingView(QWidget* parent) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* busy = new QProgressBar(view);
    // An empty range makes the bar show a moving busy indicator, as there is no measure of how far
    // the analysis has come.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(220, 8);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    auto* label = Style::mutedLabel(QStringLiteral("Analizando el archivo…"), view, false);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

} // namespace

ContentView::ContentView(Preferences& preferences, QWidget* parent)
    : ContentView(preferences, AppState::Dependencies{}, parent) {}

// The preferences are kept by reference and must outlive the window. state_ is built before the
// body runs, so the screens can be handed a reference to it.
ContentView::ContentView(Preferences& preferences, AppState::Dependencies dependencies, QWidget* parent)
    : QMainWindow(parent), preferences_(preferences), state_(std::move(dependencies)) {
    setWindowTitle(QStringLiteral("DoravIVA"));
    setObjectName(QStringLiteral("main"));
    resize(680, 720);
    setAcceptDrops(true);
    setUnifiedTitleAndToolBarOnMac(true);

    toolbar_ = addToolBar(QStringLiteral("Barra de herramientas"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    toolbar_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar_->setIconSize(QSize(18, 18));
    // With the toggle disabled and the context menu off, the user can't hide the toolbar and lose
    // the settings button with it.
    toolbar_->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    auto* spacer = new QWidget(toolbar_);
    // The expanding spacer takes the free width and pushes the settings button to the far end.
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    settingsAction_ =
        toolbar_->addAction(QIcon(Style::symbol("gearshape", 18, palette().color(QPalette::WindowText))),
                            QStringLiteral("Ajustes"));
    settingsAction_->setToolTip(QStringLiteral("Elegir el motor de traducción"));
    connect(settingsAction_, &QAction::triggered, this, &ContentView::showSettings);

    screens_ = new QStackedWidget(this);
    // The screens need this much; the menu bar and the toolbar come on top of it.
    screens_->setMinimumSize(620, 560);
    dropZone_ = new DropZone(screens_);
    inspecting_ = makeInspectingView(screens_);
    failure_ = new FailureView(screens_);
    job_ = new JobView(state_, preferences_, screens_);
    // The casts give the list one common element type. The first widget added becomes the current
    // one, so the window starts on the drop zone without a fade.
    for (QWidget* screen : {static_cast<QWidget*>(dropZone_), inspecting_, static_cast<QWidget*>(failure_),
                            static_cast<QWidget*>(job_)})
        screens_->addWidget(screen);
    setCentralWidget(screens_);

    connect(dropZone_, &DropZone::pickRequested, this, &ContentView::pickFile);
    connect(failure_, &FailureView::settingsRequested, this, &ContentView::showSettings);
    connect(failure_, &FailureView::resetRequested, this, [this] { state_.reset(); });
    connect(failure_, &FailureView::retryRequested, this, [this] {
        if (const auto file = retryFile())
            load(*file);
    });
    connect(job_, &JobView::startRequested, this, [this] { state_.start(preferences_); });
    connect(job_, &JobView::cancelRequested, this, [this] { state_.cancel(); });
    connect(job_, &JobView::resetRequested, this, [this] { state_.reset(); });
    connect(&state_, &AppState::changed, this, &ContentView::refresh);
    // A file that arrives before the window is first shown is left in the relay; showEvent takes
    // it after checking the tools.
    connect(&OpenFileRelay::shared(), &OpenFileRelay::pendingChanged, this, [this] {
        if (shownBefore_)
            takePendingFile();
    });
    connect(&SettingsPresenter::shared(), &SettingsPresenter::presentedChanged, this, [this] {
        // The flag is put back to false below so that a later request counts as a change; if that
        // emits the signal again, this test ends the second call.
        if (!SettingsPresenter::shared().isPresented())
            return;
        showSettings();
        SettingsPresenter::shared().setPresented(false);
    });
    // Nothing has emitted changed yet, so the first title and screen are set by hand.
    refresh();
}

ContentView::~ContentView() {
    // The screens are deleted by the window after the state they observe; they must not hear
    // from it in between.
    state_.disconnect();
}

QWidget* ContentView::currentScreen() const {
    return screens_->currentWidget();
}

SettingsView* ContentView::settings() const {
    return settings_.data();
}

void ContentView::showSettings() {
    // settings_ is a QPointer: it turns null when the closed dialog deletes itself, and the next
    // call then builds a new one.
    if (settings_) {
        settings_->raise();
        settings_->activateWindow();
        return;
    }
    settings_ = new SettingsView(preferences_, this);
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    settings_->setWindowModality(Qt::WindowModal);
    // A folder for ffmpeg chosen there counts at once: the drop zone and the failure screen
    // speak of the ffmpeg found now, not of the one missing before.
    connect(settings_, &QDialog::finished, this, [this] { state_.checkTools(preferences_); });
    // Unlike exec, open returns at once, so what follows the dialog's closing hangs on the
    // finished signal above.
    settings_->open();
}

void ContentView::pickFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Elegí el archivo de video"), QString(),
                                     DropZone::openDialogFilters().join(QStringLiteral(";;")));
    // A dismissed dialog gives an empty string, and the file already open stays.
    if (!file.isEmpty())
        load(file.toStdString());
}

void ContentView::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Show events also come when a hidden window returns; the tool check and the pending file
    // belong to the first one.
    if (shownBefore_)
        return;
    shownBefore_ = true;
    state_.checkTools(preferences_);
    takePendingFile();
}

void ContentView::closeEvent(QCloseEvent* event) {
    if (mayEndTheRun())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

// Returns true when the caller may go on: nothing runs, the run is already stopping, or the user
// agreed to cancel it. A false answer leaves the run untouched, and closeEvent and load then give
// up what they were about to do.
bool ContentView::mayEndTheRun() {
    // A run already told to stop is only ending: there is nothing left to ask.
    if (state_.phase().kind != Kind::working || state_.stopping())
        return true;
    if (!CancelRunQuestion::ask(this))
        return false;
    // The run may have ended on its own while the question was open.
    if (state_.phase().kind == Kind::working)
        state_.cancel();
    // Nothing here waits for the phase to leave working, so the caller goes on straight after
    // asking for the cancel.
    return true;
}

void ContentView::takePendingFile() {
    if (const auto file = OpenFileRelay::shared().take())
        load(*file);
}

void ContentView::load(const std::filesystem::path& file) {
    if (!mayEndTheRun())
        return;
    // Stored before the load and kept apart from the state, because retryFile needs it when a
    // missing ffmpeg stops the file from opening. A refusal above leaves the earlier request in
    // place.
    requestedFile_ = file;
    state_.load(file, preferences_);
}

std::optional<std::filesystem::path> ContentView::retryFile() const {
    // The file that could not be opened because ffmpeg was missing, else the one open.
    if (state_.phase().kind == Kind::failed && ffmpegFailure_)
        return requestedFile_;
    return state_.sourceURL();
}

QString ContentView::titleFor(const AppState& state) {
    QString application = QStringLiteral("DoravIVA");
    if (!state.sourceURL() || state.phase().kind == Kind::idle)
        return application;
    QString title = QString::fromStdString(state.sourceURL()->filename().string());
    if (state.phase().kind == Kind::working && state.progress())
        title += QStringLiteral(" — %1 %").arg(percent(*state.progress()));
    return title + QStringLiteral(" — ") + application;
}

int ContentView::percent(double fraction) {
    // Clamped first, then rounded to the nearest whole: 0.426 gives 43, 1.2 gives 100 and -0.1
    // gives 0.
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

// Called by refresh with the phase shown before, which tells a run that has just ended from a
// phase that never ran.
void ContentView::reportRun(Kind previous) {
    const Kind phase = state_.phase().kind;
    if (phase == Kind::working) {
        const auto progress = state_.progress();
        // The taskbar is called when the whole percentage changes: 0.421 and 0.424 both give 42
        // and make one call. Without progress the stored value falls back to -1, so the next
        // percentage is shown whatever it is.
        const int shown = progress ? percent(*progress) : -1;
        if (shown != taskbarPercent_ && progress)
            DesktopFeedback::showProgress(double(shown) / 100);
        taskbarPercent_ = shown;
        return;
    }
    // Past this point the run ended between the last refresh and this one, so the progress is
    // hidden and the notice sent once per run.
    if (previous != Kind::working)
        return;
    DesktopFeedback::hideProgress();
    taskbarPercent_ = -1;
    // Someone who went to do something else hears how the run ended; one watching sees it.
    if (isActiveWindow())
        return;
    // A run that ends in another phase, such as going back to ready, sends no notification.
    if (phase == Kind::finished && state_.result())
        DesktopFeedback::notify(QStringLiteral("Traducción lista"),
                                QString::fromStdString(state_.result()->outputURL.filename().string()));
    else if (phase == Kind::failed)
        DesktopFeedback::notify(QStringLiteral("No pude completar la traducción"),
                                QString::fromStdString(state_.phase().message));
}

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    // Anything with a URL is let in here; the kind of file is checked at the drop.
    if (!event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropZone_->setTargeted(true);
}

void ContentView::dragLeaveEvent(QDragLeaveEvent* event) {
    QMainWindow::dragLeaveEvent(event);
    dropZone_->setTargeted(false);
}

void ContentView::dropEvent(QDropEvent* event) {
    // A drop is not followed by a leave event, so the highlight has to be cleared here as well.
    dropZone_->setTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Only the first item counts; anything but a local video file is ignored without a word.
    const QUrl& first = urls.first();
    if (!first.isLocalFile())
        return;
    const std::filesystem::path file = first.toLocalFile().toStdString();
    if (!DropZone::acceptsDroppedFile(file))
        return;
    // Deferred until the drop event has returned, because load may open the modal question or
    // start the probe, and both would hold up the end of the drag. The path is copied into the
    // lambda, as the event is gone by then.
    QTimer::singleShot(0, this, [this, file] { load(file); });
}

void ContentView::refresh() {
    dropZone_->setFFmpeg(state_.ffmpegReady(), state_.ffmpegStatus());
    const auto& phase = state_.phase();
    // Saved before shownPhase_ is overwritten; the transition checks below depend on it.
    const Kind previous = shownPhase_;
    shownPhase_ = phase.kind;
    // Judged on entering the failure and then kept. Worked out again after ffmpeg turned up,
    // ffmpegReady() would be true and the flag would be lost just when the screen needs it. A
    // failure that comes from working is never put down to ffmpeg here.
    if (phase.kind == Kind::failed && previous != Kind::failed)
        // A load stopped by a missing ffmpeg is the one failure that changes with the settings.
        ffmpegFailure_ = previous != Kind::working && !state_.ffmpegReady() &&
                         phase.message == state_.ffmpegStatus().value_or("Falta ffmpeg.");
    setWindowTitle(titleFor(state_));
    reportRun(previous);
    switch (phase.kind) {
    case Kind::idle:
        switchTo(dropZone_);
        break;
    case Kind::inspecting:
        switchTo(inspecting_);
        break;
    case Kind::failed: {
        // Once ffmpeg turns up, the failure it caused is over: the screen says so and offers to
        // open the file again.
        const bool solved = ffmpegFailure_ && state_.ffmpegReady();
        // An ordinary failure can be retried whenever there is a file; one caused by ffmpeg has to
        // wait until it is found, as the same load would stop again.
        const bool canRetry = retryFile().has_value() && (!ffmpegFailure_ || solved);
        failure_->setMessage(
            !solved    ? QString::fromStdString(phase.message)
            : canRetry ? QStringLiteral("Ya encontré ffmpeg. «Reintentar» abre el archivo de nuevo.")
                       : QStringLiteral("Ya encontré ffmpeg. Ya podés abrir un video."));
        failure_->setCanRetry(canRetry);
        switchTo(failure_);
        break;
    }
    case Kind::ready:
    case Kind::working:
    case Kind::finished:
        // Has to come before switchTo, which changes the current widget. Going from ready to
        // working to finished stays on this screen, so nothing is collapsed midway.
        if (screens_->currentWidget() != job_)
            job_->collapse();
        switchTo(job_);
        // The focus moves when a file has just been opened; coming back to ready from a run leaves
        // it where it is.
        if (phase.kind == Kind::ready && previous == Kind::inspecting)
            job_->focusFirstControl();
        break;
    }
}

void ContentView::switchTo(QWidget* screen) {
    // refresh calls this on each change, progress included; without the test the fade would start
    // over every time.
    if (screens_->currentWidget() == screen)
        return;
    screens_->setCurrentWidget(screen);
    // The probe blocks the event loop right after the inspecting screen appears, so a fade would
    // leave that screen blank while it runs: it shows at once.
    if (!animated_ || screen == inspecting_)
        return;
    // A short fade in, so that the change of screen reads as one movement.
    auto* fade = new QGraphicsOpacityEffect(screen);
    fade->setOpacity(0);
    screen->setGraphicsEffect(fade);
    // Owned by the effect, so a newer effect on the same screen deletes the old one together with
    // its animation.
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(phaseAnimationMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect is removed at the end so that the screen no longer paints through it.
    connect(animation, &QPropertyAnimation::finished, screen, [screen, fade] {
        if (screen->graphicsEffect() == fade)
            screen->setGraphicsEffect(nullptr);
    });
    animation->start();
}

} // namespace DoravIVA
