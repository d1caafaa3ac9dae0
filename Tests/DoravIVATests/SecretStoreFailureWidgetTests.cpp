#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsDialog.h"
#include "Support/Sandbox.h"
#include "TalvoKit/Translate/Engines/Keychain.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QtTest>

using namespace DoravIVA;
using namespace TalvoKit;

/// The settings on a desktop whose secret store cannot be reached: this program's session bus
/// is a socket nobody listens on, so libsecret fails for real.
class SecretStoreFailureWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit SecretStoreFailureWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void aKeyTheStoreRefusesIsSaidSoAndKeptForTheSession() {
        Preferences preferences;
        preferences.setProvider(Provider::claude());
        SettingsDialog view(preferences);
        view.show();
        auto* field = view.findChild<QLineEdit*>("apiKey");
        auto* warning = view.findChild<QLabel*>("keyWarning");
        auto* ready = view.findChild<QWidget*>("ready");
        if (field == nullptr || warning == nullptr || ready == nullptr)
            QFAIL("the settings lack the key field, its warning or the ready line");
        QVERIFY(!warning->isVisible());

        QTest::keyClicks(field, "sk-ant-session");
        QCOMPARE(Keychain::get(Provider::claude().id), std::string()); // the store really failed
        QVERIFY(warning->isVisible());
        QVERIFY2(warning->text().startsWith("No pude guardar la clave en el llavero del sistema."),
                 qPrintable(warning->text()));
        // The key typed is the key used, by this window and by the next job.
        QCOMPARE(preferences.apiKey(Provider::claude()), "sk-ant-session");
        QCOMPARE(preferences.engineConfiguration().apiKey, "sk-ant-session");
        QVERIFY(ready->isVisible());

        // Shown again later in the session, the field still holds it.
        view.close();
        SettingsDialog again(preferences);
        again.show();
        QCOMPARE(again.findChild<QLineEdit*>("apiKey")->text(), "sk-ant-session");

        // Emptied, it is gone for good.
        auto* emptied = again.findChild<QLineEdit*>("apiKey");
        emptied->selectAll();
        QTest::keyClick(emptied, Qt::Key_Backspace);
        QCOMPARE(preferences.apiKey(Provider::claude()), std::string());
        QVERIFY(!again.findChild<QWidget*>("ready")->isVisible());
    }

private:
    QString sandbox_;
};

int main(int argc, char** argv) {
    const DoravIVA::Testing::Sandbox sandbox;
    qputenv("DBUS_SESSION_BUS_ADDRESS",
            QFile::encodeName("unix:path=" + sandbox.path() + "/nobody-listens-here"));
    QApplication app(argc, argv);
    SecretStoreFailureWidgetTests tests(sandbox.path());
    return QTest::qExec(&tests, argc, argv);
}

#include "SecretStoreFailureWidgetTests.moc"
