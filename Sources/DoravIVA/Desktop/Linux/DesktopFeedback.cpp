#include "DoravIVA/Desktop/DesktopFeedback.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>

namespace DoravIVA::DesktopFeedback {
namespace {

/// The Unity launcher API that KDE's task manager, Dash to Dock, Plank and others read: a
/// broadcast signal naming the application by its desktop entry.
void sendLauncherEntry(const QVariantMap& properties) {
    QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/com/doraviva/DoravIVA"),
                                                     QStringLiteral("com.canonical.Unity.LauncherEntry"),
                                                     QStringLiteral("Update"));
    signal << QStringLiteral("application://doraviva.desktop") << properties;
    QDBusConnection::sessionBus().send(signal);
}

} // namespace

void showProgress(double fraction) {
    sendLauncherEntry({{QStringLiteral("progress"), fraction}, {QStringLiteral("progress-visible"), true}});
}

void hideProgress() {
    sendLauncherEntry({{QStringLiteral("progress"), 0.0}, {QStringLiteral("progress-visible"), false}});
}

void notify(const QString& summary, const QString& body) {
    // The freedesktop notification service of every desktop; without one the call simply fails,
    // and nobody waits for its answer.
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("Notify"));
    const QVariantMap hints = {{QStringLiteral("desktop-entry"), QStringLiteral("doraviva")}};
    call << QStringLiteral("DoravIVA") << 0U << QStringLiteral("doraviva") << summary << body << QStringList()
         << hints << -1;
    call.setAutoStartService(true);
    QDBusConnection::sessionBus().send(call);
}

} // namespace DoravIVA::DesktopFeedback
