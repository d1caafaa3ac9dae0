/*
 * Checks that FileRevealer::reveal asks a file manager over the session bus to show one chosen
 * file. The test puts its own service object on the bus, calls reveal, and waits until the request
 * appears in that object's lists. The service must be registered before reveal runs and taken off
 * the bus before the object goes out of scope.
 */
#include "DoravIVA/Desktop/FileRevealer.h"
#include "Support/Sandbox.h"

#include <QApplication>
#include <QDBusConnection>
#include <QUrl>
#include <QtTest>

using namespace DoravIVA;

/// Stands where a file manager would: answers the freedesktop interface on the session bus and
/// records what it was asked to show.
class FileManagerService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    QList<QStringList> shown;
    // Filled together with `shown`, so equal positions in both lists belong to the same call.
    QStringList startupIDs;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId) {
        shown << uris;
        startupIDs << startupId;
    }
};

class FileRevealerWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit FileRevealerWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void revealAsksTheFileManagerToShowTheFileSelected() {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            QSKIP("no D-Bus session bus (scripts/test provides one)");
        FileManagerService service;
        // Object first, then name: once the name is owned, a caller can already find the object.
        if (!bus.registerObject("/org/freedesktop/FileManager1", &service,
                                QDBusConnection::ExportScriptableSlots) ||
            !bus.registerService("org.freedesktop.FileManager1"))
            QSKIP("a file manager already owns org.freedesktop.FileManager1 on this bus");

        const std::filesystem::path file =
            std::filesystem::path(sandbox_.toStdString()) / "Mi película #1.es.mkv";
        FileRevealer::reveal(file);
        // The retrying compare keeps the event loop running, so the slot can still be called after
        // reveal has returned.
        QTRY_COMPARE(service.shown.size(), 1);
        // A URI, so that spaces and '#' in the name arrive intact.
        QCOMPARE(service.shown.first(),
                 QStringList(QUrl::fromLocalFile(QString::fromStdString(file.string())).toString()));
        QCOMPARE(QUrl(service.shown.first().first()).toLocalFile().toStdString(), file.string());

        bus.unregisterService("org.freedesktop.FileManager1");
        bus.unregisterObject("/org/freedesktop/FileManager1");
    }

private:
    QString sandbox_;
};

DORAVIVA_SANDBOXED_WIDGET_TEST_MAIN(FileRevealerWidgetTests)

#include "FileRevealerWidgetTests.moc"
