/*
 * Builds the main window and keeps it in step with one AppState. Files from the dialog, a drop or
 * the desktop meet in open(), which sends a single one to load() and several to the season's list.
 * The screens' signals become calls on the state; the state's changed() comes back to refresh(),
 * which picks the screen for the phase, sets the title and reports a run to the desktop. Whatever
 * would replace or end a run goes through mayEndTheRun() first.
 */
#include "DoravIVA/MainWindow/MainWindow.h"

#include "DoravIVA/Desktop/DesktopFeedback.h"
#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/MainWindow/CancelRunQuestion.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/FailureView.h"
#include "DoravIVA/MainWindow/ReplaceQuestion.h"
#include "DoravIVA/MainWindow/SeasonPanel.h"
#include "DoravIVA/Settings/SettingsDialog.h"
#include "DoravIVA/Widgets/EncodingPicker.h"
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
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <functional>

namespace DoravIVA {
namespace {

using Kind = AppState::Phase::Kind;

constexpr int phaseAnimationMilliseconds = 200;

/// The probe's screen; «Cancelar» stops the probe and goes back to the drop target.
QWidget* makeInspectingView(QWidget* parent, const std::function<void()>& cancel) {
    auto* view = new QWidget(parent);
    auto* layout = new QVBoxLayout(view);
    layout->setSpacing(12);
    layout->addStretch(1);
    auto* busy = new QProgressBar(view);
    // Equal ends turn the bar into a busy indicator, as this screen is told nothing of how far the
    // probe has come.
    busy->setRange(0, 0);
    busy->setTextVisible(false);
    busy->setFixedSize(220, 8);
    layout->addWidget(busy, 0, Qt::AlignHCenter);
    auto* label = Style::mutedLabel(QStringLiteral("Analizando el archivo…"), view, false);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label, 0, Qt::AlignHCenter);
    auto* cancelButton = new QPushButton(QStringLiteral("Cancelar"), view);
    cancelButton->setObjectName(QStringLiteral("cancelProbe"));
    QObject::connect(cancelButton, &QPushButton::clicked, view, cancel);
    layout->addWidget(cancelButton, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    return view;
}

} // namespace

MainWindow::MainWindow(Preferences& preferences, QWidget* parent)
    : MainWindow(preferences, AppState::Dependencies{}, parent) {}

MainWindow::MainWindow(Preferences& preferences, AppState::Dependencies dependencies, QWidget* parent)
    : QMainWindow(parent), preferences_(preferences), state_(std::move(dependencies)),
      season_(state_, preferences_) {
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
    // The toolbar holds the way to the settings, so neither this action nor a context menu may
    // hide it.
    toolbar_->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
    // The expanding spacer takes up the free width and pushes the settings action to the far end.
    auto* spacer = new QWidget(toolbar_);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    toolbar_->addWidget(spacer);
    settingsAction_ =
        toolbar_->addAction(QIcon(Style::symbol("gearshape", 18, palette().color(QPalette::WindowText))),
                            QStringLiteral("Ajustes"));
    settingsAction_->setToolTip(QStringLiteral("Elegir el motor de traducción"));
    connect(settingsAction_, &QAction::triggered, this, &MainWindow::showSettings);

    screens_ = new QStackedWidget(this);
    // The screens need this much; the menu bar and the toolbar come on top of it.
    screens_->setMinimumSize(620, 560);
    dropZone_ = new DropZone(screens_);
    inspecting_ = makeInspectingView(screens_, [this] { state_.reset(); });
    failure_ = new FailureView(screens_);
    job_ = new JobPanel(state_, preferences_, screens_);
    // A stacked widget shows the first screen it receives, so the drop zone has to be added first
    // to be the one on view before any phase is handled.
    for (QWidget* screen : {static_cast<QWidget*>(dropZone_), inspecting_, static_cast<QWidget*>(failure_),
                            static_cast<QWidget*>(job_)})
        screens_->addWidget(screen);
    // A season's list stands above whichever screen the file in turn shows.
    auto* central = new QWidget(this);
    central->setMinimumSize(screens_->minimumSize());
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    seasonPanel_ = new SeasonPanel(season_, central);
    column->addWidget(seasonPanel_);
    column->addWidget(screens_, 1);
    setCentralWidget(central);
    connect(seasonPanel_, &SeasonPanel::openRequested, this,
            [this](const std::filesystem::path& file) { load(file); });

    connect(dropZone_, &DropZone::pickRequested, this, &MainWindow::pickFile);
    connect(failure_, &FailureView::settingsRequested, this, &MainWindow::showSettings);
    connect(failure_, &FailureView::resetRequested, this, [this] { state_.reset(); });
    connect(failure_->encodingPicker(), &EncodingPicker::encodingChosen, this,
            [this](const std::string& name) { state_.setEncoding(name, preferences_); });
    connect(failure_, &FailureView::retryRequested, this, [this] {
        if (const auto file = retryFile())
            load(*file);
    });
    // The question comes before the state is touched: on a refusal nothing has started and the
    // screen stays as it was. The second argument of start() is true only when a file was found
    // and the user agreed to lose it; with nothing in the way no overwriting is asked for.
    connect(job_, &JobPanel::startRequested, this, [this] {
        const auto existing = state_.outputToReplace(preferences_);
        if (existing && !ReplaceQuestion::ask(*existing, this))
            return;
        state_.start(preferences_, existing.has_value());
    });
    connect(job_, &JobPanel::cancelRequested, this, [this] { state_.cancel(); });
    connect(job_, &JobPanel::resetRequested, this, [this] { state_.reset(); });
    connect(&state_, &AppState::changed, this, &MainWindow::refresh);
    // The estimate depends on the options and the engine, so changed preferences ask for it again
    // without going through the whole of refresh().
    connect(&preferences_, &Preferences::changed, this, [this] { state_.refreshEstimate(preferences_); });
    // refresh() touches the drop zone, the job panel and the failure screen, so the first call has
    // to wait until they all exist.
    refresh();
}

MainWindow::~MainWindow() {
    // The screens are deleted by the window after the state they observe; they must not hear
    // from it in between.
    state_.disconnect();
}

QWidget* MainWindow::currentScreen() const {
    return screens_->currentWidget();
}

SettingsDialog* MainWindow::settings() const {
    return settings_.data();
}

void MainWindow::showSettings() {
    if (settings_) {
        settings_->raise();
        settings_->activateWindow();
        return;
    }
    // Closing deletes the dialog and the QPointer then turns null by itself, which is how the
    // check above tells an open dialog from a closed one. Each opening therefore builds a new
    // dialog.
    settings_ = new SettingsDialog(preferences_, this);
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    settings_->setWindowModality(Qt::WindowModal);
    // A folder for ffmpeg chosen there counts at once: the drop zone and the failure screen
    // speak of the ffmpeg found now, not of the one missing before.
    connect(settings_, &QDialog::finished, this, [this] { state_.checkTools(preferences_); });
    settings_->open();
}

void MainWindow::pickFile() {
    // A cancelled dialog gives an empty list, which open() ignores.
    const QStringList chosen =
        QFileDialog::getOpenFileNames(this, QStringLiteral("Elegí el archivo de video"), QString(),
                                      DropZone::openDialogFilters().join(QStringLiteral(";;")));
    std::vector<std::filesystem::path> files;
    for (const QString& file : chosen)
        files.emplace_back(file.toStdString());
    open(files);
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_)
        return;
    // Raised before the waiting files are opened: from here on openFiles() passes files straight
    // on, and nothing would empty the queue a second time. The tools are checked first so that the
    // drop zone knows about ffmpeg from the first showing.
    shownBefore_ = true;
    state_.checkTools(preferences_);
    open(std::exchange(pendingFiles_, {}));
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayEndTheRun())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

// A true answer does not mean that the run is over. cancel() only tells it to stop, and the phase
// can stay at working until the job has ended, so callers must not take the state for idle
// afterwards.
bool MainWindow::mayEndTheRun() {
    // A run already told to stop is only ending: there is nothing left to ask.
    if (state_.phase().kind != Kind::working || state_.stopping())
        return true;
    if (!CancelRunQuestion::ask(this))
        return false;
    // The run may have ended on its own while the question was open.
    if (state_.phase().kind == Kind::working)
        state_.cancel();
    return true;
}

void MainWindow::openFile(const std::filesystem::path& file) {
    openFiles({file});
}

void MainWindow::openFiles(const std::vector<std::filesystem::path>& files) {
    // Before the window is first shown there is nothing to ask a question over: the files wait.
    if (!shownBefore_) {
        // Files are added to those already waiting, so several requests before the first showing
        // are opened together, as a list when they come to more than one.
        pendingFiles_.insert(pendingFiles_.end(), files.begin(), files.end());
        return;
    }
    open(files);
}

// A single file is loaded by itself when no list is open or the open one has ended; while a list
// is still going it joins the list like any other. Several files always go to the list.
void MainWindow::open(const std::vector<std::filesystem::path>& files) {
    if (files.empty())
        return;
    // A list already running takes the new files at its end.
    if (files.size() == 1 && !(season_.active() && !season_.ended())) {
        load(files.front());
        return;
    }
    // Only opening a new list has to ask about a run in progress. With a list already open the
    // files are just added to it.
    if (!season_.active() && !mayEndTheRun())
        return;
    season_.add(files);
}

void MainWindow::load(const std::filesystem::path& file) {
    if (!mayEndTheRun())
        return;
    // Kept apart from the state's own path because AppState refuses a video without ffmpeg before
    // it takes the path over. Without this copy retryFile() would offer the file opened earlier,
    // or none.
    requestedFile_ = file;
    state_.load(file, preferences_);
}

std::optional<std::filesystem::path> MainWindow::retryFile() const {
    // The file that could not be opened because ffmpeg was missing, else the one open.
    if (state_.phase().kind == Kind::failed && ffmpegFailure_)
        return requestedFile_;
    return state_.sourcePath();
}

// While a run reports 0.426 for Movie.mkv the title reads "Movie.mkv — 43 % — DoravIVA". Without
// progress the middle part is left out, and in the idle phase or without a file only the program's
// name remains.
QString MainWindow::titleFor(const AppState& state) {
    QString application = QStringLiteral("DoravIVA");
    if (!state.sourcePath() || state.phase().kind == Kind::idle)
        return application;
    QString title = QString::fromStdString(state.sourcePath()->filename().string());
    if (state.phase().kind == Kind::working && state.progress())
        title += QStringLiteral(" — %1 %").arg(percent(*state.progress()));
    return title + QStringLiteral(" — ") + application;
}

// Clamped first, then rounded to the nearest: 0.426 gives 43, and 1.2 gives 100 rather than 120.
int MainWindow::percent(double fraction) {
    return int(std::lround(std::clamp(fraction, 0.0, 1.0) * 100));
}

// Takes the phase shown before the present one, since the end of a run can only be told from the
// step out of working.
void MainWindow::reportRun(Kind previous) {
    const Kind phase = state_.phase().kind;
    if (phase == Kind::working) {
        const auto progress = state_.progress();
        const int shown = progress ? percent(*progress) : -1;
        // Updates can come far more often than the whole percentage moves: 0.421 and 0.424 are
        // both 42 and make one call. The -1 for unknown progress is remembered but not sent, so
        // the next known value counts as a change.
        if (shown != taskbarPercent_ && progress)
            DesktopFeedback::showProgress(double(shown) / 100);
        taskbarPercent_ = shown;
        return;
    }
    // Changes between other phases, such as a failed probe, are no news about a run and end here.
    if (previous != Kind::working)
        return;
    DesktopFeedback::hideProgress();
    taskbarPercent_ = -1;
    // Someone who went to do something else hears how the run ended; one watching sees it.
    if (isActiveWindow())
        return;
    // A cancelled run goes back to ready, matches neither branch and so raises no notification.
    if (phase == Kind::finished && state_.result())
        DesktopFeedback::notify(QStringLiteral("Traducción lista"),
                                QString::fromStdString(state_.result()->outputPath.filename().string()));
    else if (phase == Kind::failed)
        DesktopFeedback::notify(QStringLiteral("No pude completar la traducción"),
                                QString::fromStdString(state_.phase().message));
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    // Any drag with URLs is let in here; whether they are local files of an accepted kind is
    // settled only on the drop.
    if (!event->mimeData()->hasUrls() || event->mimeData()->urls().isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    dropZone_->setTargeted(true);
}

void MainWindow::dragLeaveEvent(QDragLeaveEvent* event) {
    QMainWindow::dragLeaveEvent(event);
    dropZone_->setTargeted(false);
}

void MainWindow::dropEvent(QDropEvent* event) {
    dropZone_->setTargeted(false);
    const QList<QUrl> urls = event->mimeData()->urls();
    if (urls.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    // Every local video or subtitle file counts, several making a list; anything else is
    // ignored without a word.
    std::vector<std::filesystem::path> files;
    for (const QUrl& url : urls) {
        if (!url.isLocalFile())
            continue;
        std::filesystem::path file = url.toLocalFile().toStdString();
        if (DropZone::acceptsDroppedFile(file))
            files.push_back(std::move(file));
    }
    // Opening waits for the next turn of the event loop, so the drop is finished before a modal
    // question can appear. With the window as context, the call is discarded if the window goes
    // first.
    QTimer::singleShot(0, this, [this, files] { open(files); });
}

// Runs on each change of the state and may be repeated without harm: switchTo() ignores the screen
// already shown, and the estimate is not asked for twice with the same inputs.
void MainWindow::refresh() {
    dropZone_->setFFmpeg(state_.ffmpegReady(), state_.ffmpegStatus());
    state_.refreshEstimate(preferences_);
    const auto& phase = state_.phase();
    // The phase shown last is saved before it is overwritten. The ffmpeg check, the run report and
    // the choice of focus below all depend on the step from one phase to the next.
    const Kind previous = shownPhase_;
    shownPhase_ = phase.kind;
    // Decided once, on entering the failure, and kept while it lasts: a later checkTools() changes
    // the status text, and comparing again would then lose the cause. The fallback text has to
    // match the one AppState::open() uses, or the comparison fails when there is no status.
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
        // With ffmpeg still missing, opening the same video would fail in the same way, so
        // retrying is offered only once ffmpeg is found. Other failures can be retried as long as
        // there is a file.
        const bool canRetry = retryFile().has_value() && (!ffmpegFailure_ || solved);
        failure_->setMessage(
            !solved    ? QString::fromStdString(phase.message)
            : canRetry ? QStringLiteral("Ya encontré ffmpeg. «Reintentar» abre el archivo de nuevo.")
                       : QStringLiteral("Ya encontré ffmpeg. Ya podés abrir un video."));
        failure_->setCanRetry(canRetry);
        failure_->encodingPicker()->setVisible(state_.offersEncodingChoice());
        failure_->encodingPicker()->setEncoding(state_.encoding());
        switchTo(failure_);
        break;
    }
    case Kind::ready:
    case Kind::working:
    case Kind::finished:
        // Collapsed only when coming from another screen. Doing it on each refresh would close
        // what the user has opened in the panel while progress arrives.
        if (screens_->currentWidget() != job_)
            job_->collapse();
        switchTo(job_);
        // Focus moves only when a probe has just ended, and after the switch, when the panel is
        // the current screen. A run that is cancelled back to ready leaves the focus where the
        // user had it.
        if (phase.kind == Kind::ready && previous == Kind::inspecting)
            job_->focusFirstControl();
        break;
    }
}

// Asking for the screen already shown returns at once, so the many refreshes of a run do not start
// the fade again.
void MainWindow::switchTo(QWidget* screen) {
    if (screens_->currentWidget() == screen)
        return;
    screens_->setCurrentWidget(screen);
    if (!animated_)
        return;
    // A short fade in, so that the change of screen reads as one movement.
    auto* fade = new QGraphicsOpacityEffect(screen);
    fade->setOpacity(0);
    screen->setGraphicsEffect(fade);
    // The animation is a child of the effect and the effect belongs to the screen, so replacing or
    // removing the effect takes the animation with it.
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(phaseAnimationMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    // The effect is taken off at the end, as it would otherwise go on redirecting the painting of
    // the screen. The comparison leaves alone an effect that has been put in its place since.
    connect(animation, &QPropertyAnimation::finished, screen, [screen, fade] {
        if (screen->graphicsEffect() == fade)
            screen->setGraphicsEffect(nullptr);
    });
    animation->start();
}

} // namespace DoravIVA
