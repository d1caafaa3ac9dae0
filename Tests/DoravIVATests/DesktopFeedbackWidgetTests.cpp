/*
 * Drives a real MainWindow through loading, running and cancelling a translation, and checks what
 * shows outside its panel. Two receivers on the session bus record what arrives: one owns the
 * notification service name and answers calls, the other subscribes to broadcast launcher signals.
 * Both are registered once before the tests, and their records are emptied before each one. Bus
 * traffic is delivered through the event loop, so the tests poll for it instead of reading the
 * records straight after an action.
 */
#include "DoravIVA/JobPanel/JobPanel.h"
#include "DoravIVA/MainWindow/MainWindow.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Widgets/Notice.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "Support/UntilStopped.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QPushButton>
#include <QtTest>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using Kind = AppState::Phase::Kind;

namespace {

// Milliseconds, so two minutes, for waits that depend on loading the movie or on a job ending. The
// other QTRY checks keep Qt's default timeout.
constexpr int patience = 120000;

/// A stand-in for the desktop's notification daemon on the session bus: it answers Notify as
/// the real one does and keeps what it was asked to show.
class NotificationService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct Shown {
        QString application;
        QString summary;
        QString body;
        QVariantMap hints;
    };
    QList<Shown> shown;

public slots:
    // The parameter types make up the D-Bus signature callers must match, so the unused ones have
    // to stay. Without Q_SCRIPTABLE the slot would not be exported, because the object is
    // registered with ExportScriptableSlots.
    Q_SCRIPTABLE uint Notify(const QString& application, uint /*replaces*/, const QString& /*icon*/,
                             const QString& summary, const QString& body, const QStringList& /*actions*/,
                             const QVariantMap& hints, int /*timeout*/) {
        shown << Shown{application, summary, body, hints};
        // The size after appending serves as the notification id: the first call returns 1, and 0
        // is not returned.
        return uint(shown.size());
    }
};

/// Hears the launcher-entry signals every program on the bus broadcasts.
class LauncherListener : public QObject {
    Q_OBJECT

public:
    struct Update {
        QString application;
        double progress;
        bool visible;
    };
    // Kept in order of arrival; the tests read the first entry as the start of a run and the last
    // as the current state.
    QList<Update> updates;

public slots:
    // A property missing from the map reads as 0 or false, so an update without "progress-visible"
    // counts as hidden.
    void heard(const QString& application, const QVariantMap& properties) {
        updates << Update{application, properties.value("progress").toDouble(),
                          properties.value("progress-visible").toBool()};
    }
};

// Takes the place of the real job: it reports one fixed progress and then holds until the stop
// token fires, so a test can examine a run that stays at a quarter.
JobResult stalledRun(const TranslationJob& /*job*/, const fs::path& /*source*/,
                     const TranslationJob::UpdateHandler& onUpdate, std::stop_token stop) {
    onUpdate({.stage = JobStage::translating, .detail = "1 de 4", .progress = 0.25});
    TalvoKit::Testing::blockUntilStopped(stop);
}

} // namespace

/// What the desktop learns of a run outside the window, through a real session bus: the title,
/// the taskbar progress, the notification when it ends unseen, and the word after a cancel.
class DesktopFeedbackWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit DesktopFeedbackWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void initTestCase() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "run through scripts/test, which starts a session bus");
        // Fails if another process already owns this name, so the bus must have no notification
        // daemon of its own.
        QVERIFY(bus.registerService("org.freedesktop.Notifications"));
        QVERIFY(bus.registerObject("/org/freedesktop/Notifications", &notifications_,
                                   QDBusConnection::ExportScriptableSlots));
        // The empty service and path match any sender and any object; only the interface and
        // signal name filter.
        QVERIFY(bus.connect({}, {}, "com.canonical.Unity.LauncherEntry", "Update", &launcher_,
                            SLOT(heard(QString, QVariantMap))));
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo::englishMovie(media_ / "movie.mkv"));
    }

    void init() {
        DoravIVA::Testing::Sandbox::clearSettings();
        Preferences().setProvider(Provider::echo());
        notifications_.shown.clear();
        launcher_.updates.clear();
        // Removes the output of an earlier test, so each run starts without it. A missing file is
        // not an error here.
        fs::remove(media_ / "movie.es.mkv");
    }

    void aRunEndedUnseenIsShownOnTheTaskbarTitleAndInANotification() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        // The person goes on in another window while it works.
        QWidget elsewhere;
        elsewhere.show();
        elsewhere.activateWindow();
        // Activation is asynchronous, and the run must start with the main window already inactive
        // for its end to count as unseen.
        QTRY_VERIFY(elsewhere.isActiveWindow());
        QVERIFY(!window.isActiveWindow());
        // Percentage titles are gone again once the run finishes, so each change is recorded as it
        // happens rather than polled.
        QStringList titles;
        connect(&window, &QWidget::windowTitleChanged, this, [&](const QString& title) { titles << title; });
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QCOMPARE(window.windowTitle(), "movie.mkv — DoravIVA");
        window.jobPanel()->startButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::finished, patience);

        const auto percent = QRegularExpression("^movie\\.mkv — \\d+ % — DoravIVA$");
        QVERIFY2(titles.indexOf(percent) >= 0, qPrintable(titles.join('\n')));
        QCOMPARE(window.windowTitle(), "movie.mkv — DoravIVA");

        QTRY_VERIFY(!notifications_.shown.isEmpty());
        QCOMPARE(notifications_.shown.size(), 1);
        QCOMPARE(notifications_.shown[0].application, "DoravIVA");
        QCOMPARE(notifications_.shown[0].summary, "Traducción lista");
        QCOMPARE(notifications_.shown[0].body, "movie.es.mkv");
        QCOMPARE(notifications_.shown[0].hints.value("desktop-entry").toString(), "doraviva");

        // The run's last update must hide the progress. With the visible first one checked below,
        // that makes at least two updates.
        QTRY_VERIFY(!launcher_.updates.isEmpty() && !launcher_.updates.last().visible);
        QVERIFY(launcher_.updates.size() >= 2);
        for (const auto& update : launcher_.updates)
            QCOMPARE(update.application, "application://doraviva.desktop");
        QVERIFY(launcher_.updates.first().visible);
        QVERIFY(launcher_.updates.first().progress >= 0 && launcher_.updates.first().progress <= 1);
        // The finished phase does not by itself show that the job has ended, so wait for that
        // before the window is destroyed.
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void aRunWatchedToItsEndNeedsNoNotification() {
        Preferences preferences;
        MainWindow window(preferences);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        window.jobPanel()->startButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::finished, patience);
        // An absence cannot be polled for. Waiting for the clearing update first gives a
        // notification time to arrive before the list is checked.
        QTRY_VERIFY(!launcher_.updates.isEmpty() && !launcher_.updates.last().visible);
        QVERIFY(notifications_.shown.isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
    }

    void aCancelIsSaidInThePanelAndTheTaskbarClears() {
        Preferences preferences;
        MainWindow window(preferences, {.runJob = stalledRun});
        window.show();
        window.state().load(media_ / "movie.mkv", preferences);
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        JobPanel& job = *window.jobPanel();
        QVERIFY(!job.cancelledNotice()->isVisible());
        job.startButton()->click();
        // The 0.25 reported by stalledRun appears as "25 %". The launcher signal travels
        // separately over the bus, so it needs its own wait.
        QTRY_COMPARE(window.windowTitle(), "movie.mkv — 25 % — DoravIVA");
        QTRY_VERIFY(!launcher_.updates.isEmpty());
        QCOMPARE(launcher_.updates.last().progress, 0.25);
        QVERIFY(launcher_.updates.last().visible);

        job.cancelButton()->click();
        // A cancelled run goes back to ready, not finished, and the notice must already be visible
        // by then, as the next check does not wait.
        QTRY_COMPARE_WITH_TIMEOUT(window.state().phase().kind, Kind::ready, patience);
        QVERIFY(job.cancelledNotice()->isVisible());
        QVERIFY2(job.cancelledNotice()->text().startsWith("Cancelaste la traducción"),
                 qPrintable(job.cancelledNotice()->text()));
        QTRY_VERIFY(!launcher_.updates.last().visible);
        QVERIFY(notifications_.shown.isEmpty()); // a cancel is the person's own doing
        QCOMPARE(window.windowTitle(), "movie.mkv — DoravIVA");

        // The next run, or another file, takes the notice away.
        job.startButton()->click();
        QVERIFY(!job.cancelledNotice()->isVisible());
        // Cancelling through the state instead of the button must bring up the same notice.
        window.state().cancel();
        QTRY_VERIFY_WITH_TIMEOUT(!window.state().hasRunningJobs(), patience);
        QVERIFY(job.cancelledNotice()->isVisible());
        // Resetting must hide the notice at once, since no event loop turn comes before the check.
        window.state().reset();
        QVERIFY(!job.cancelledNotice()->isVisible());
    }

private:
    QString sandbox_;
    fs::path media_;
    // The bus delivers to this object and the listener below, so they are members that last
    // through all the tests rather than locals of one.
    NotificationService notifications_;
    LauncherListener launcher_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(DesktopFeedbackWidgetTests)

#include "DesktopFeedbackWidgetTests.moc"
