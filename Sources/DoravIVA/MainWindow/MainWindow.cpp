#include "DoravIVA/MainWindow/MainWindow.h"

#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/MainWindow/CancelRunQuestion.h"
#include "DoravIVA/MainWindow/DropZone.h"
#include "DoravIVA/MainWindow/FailureView.h"
#include "DoravIVA/Settings/SettingsDialog.h"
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
    toolbar_->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);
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
    for (QWidget* screen : {static_cast<QWidget*>(dropZone_), inspecting_, static_cast<QWidget*>(failure_),
                            static_cast<QWidget*>(job_)})
        screens_->addWidget(screen);
    setCentralWidget(screens_);

    connect(dropZone_, &DropZone::pickRequested, this, &MainWindow::pickFile);
    connect(failure_, &FailureView::settingsRequested, this, &MainWindow::showSettings);
    connect(failure_, &FailureView::resetRequested, this, [this] { state_.reset(); });
    connect(failure_, &FailureView::retryRequested, this, [this] {
        if (const auto source = state_.sourcePath())
            load(*source);
    });
    connect(job_, &JobPanel::startRequested, this, [this] { state_.start(preferences_); });
    connect(job_, &JobPanel::cancelRequested, this, [this] { state_.cancel(); });
    connect(job_, &JobPanel::resetRequested, this, [this] { state_.reset(); });
    connect(&state_, &AppState::changed, this, &MainWindow::refresh);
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
    settings_ = new SettingsDialog(preferences_, this);
    settings_->setAttribute(Qt::WA_DeleteOnClose);
    settings_->setWindowModality(Qt::WindowModal);
    settings_->open();
}

void MainWindow::pickFile() {
    const QString file =
        QFileDialog::getOpenFileName(this, QStringLiteral("Elegí el archivo de video"), QString(),
                                     DropZone::openDialogFilters().join(QStringLiteral(";;")));
    if (!file.isEmpty())
        load(file.toStdString());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (shownBefore_)
        return;
    shownBefore_ = true;
    state_.checkTools(preferences_);
    if (auto file = std::exchange(pendingFile_, std::nullopt))
        load(*file);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (mayEndTheRun())
        QMainWindow::closeEvent(event);
    else
        event->ignore();
}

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
    // Before the window is first shown there is nothing to ask a question over: the file waits.
    if (!shownBefore_) {
        pendingFile_ = file;
        return;
    }
    load(file);
}

void MainWindow::load(const std::filesystem::path& file) {
    if (mayEndTheRun())
        state_.load(file, preferences_);
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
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
    // Only the first item counts; anything but a local video file is ignored without a word.
    const QUrl& first = urls.first();
    if (!first.isLocalFile())
        return;
    const std::filesystem::path file = first.toLocalFile().toStdString();
    if (!DropZone::acceptsDroppedFile(file))
        return;
    QTimer::singleShot(0, this, [this, file] { load(file); });
}

void MainWindow::refresh() {
    dropZone_->setFFmpeg(state_.ffmpegReady(), state_.ffmpegStatus());
    const auto& phase = state_.phase();
    switch (phase.kind) {
    case Kind::idle:
        switchTo(dropZone_);
        break;
    case Kind::inspecting:
        switchTo(inspecting_);
        break;
    case Kind::failed:
        failure_->setMessage(QString::fromStdString(phase.message));
        failure_->setCanRetry(state_.sourcePath().has_value());
        switchTo(failure_);
        break;
    case Kind::ready:
    case Kind::working:
    case Kind::finished:
        if (screens_->currentWidget() != job_)
            job_->collapse();
        switchTo(job_);
        break;
    }
}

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
    auto* animation = new QPropertyAnimation(fade, "opacity", fade);
    animation->setDuration(phaseAnimationMilliseconds);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setEasingCurve(QEasingCurve::InOutQuad);
    connect(animation, &QPropertyAnimation::finished, screen, [screen, fade] {
        if (screen->graphicsEffect() == fade)
            screen->setGraphicsEffect(nullptr);
    });
    animation->start();
}

} // namespace DoravIVA
