/*
 * Starts the real command line program as a child process, with settings stored beforehand, and
 * tells from its result whether the stored setting or the flag decided. The tests share one sample
 * film: it is made once, and before each test the settings are cleared and the translated film is
 * removed. A typical test stores its choices through Preferences, runs translate(), which adds
 * --json and parses the last output line, and looks at the last of the final tracks, the one the
 * run added.
 */
#include "DoravIVA/Model/Preferences.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "TalvoKit/Platform/Files.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;

/// The command line and the application share one stored configuration: the command line reads
/// it, its flags override it for one run, and it never writes it.
class CommandLineSettingsTests : public QObject {
    Q_OBJECT

public:
    explicit CommandLineSettingsTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void initTestCase() {
        // Comes first because the tests clear and rewrite this settings file: if it lay outside
        // the sandbox, they would change somebody's real configuration. A failure here makes
        // QtTest skip the test functions.
        QVERIFY(Preferences().fileName().startsWith(sandbox_));
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo::englishMovie(media_ / "movie.mkv"));
    }
    void init() {
        DoravIVA::Testing::Sandbox::clearSettings();
        fs::remove(media_ / "movie.es.mkv");
    }

    void storedSettingsAreTheDefaults() {
        Preferences preferences;
        preferences.setProvider(Provider::echo());
        preferences.setTrackTitle("Desde los ajustes");
        preferences.setMakeDefault(false);
        const QJsonObject run = translate({});
        QCOMPARE(run["ok"].toBool(), true);
        const QJsonObject added = run["finalTracks"].toArray().last().toObject();
        QCOMPARE(added["title"].toString(), "Desde los ajustes");
        QCOMPARE(added["isDefault"].toBool(), false);
    }

    void flagsOverrideForOneRunAndNothingIsWritten() {
        Preferences preferences;
        // The stored engine cannot run (no key): the flag's engine must be the one used.
        preferences.setProvider(Provider::gemini());
        preferences.setTrackTitle("Desde los ajustes");
        QFile file(preferences.fileName());
        // The comparison is byte for byte, so a rewrite that only reordered the keys would show up
        // too.
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        const QJsonObject run =
            translate({"--provider", "echo", "--title", "Por esta vez", "--default-track"});
        QCOMPARE(run["ok"].toBool(), true);
        const QJsonObject added = run["finalTracks"].toArray().last().toObject();
        QCOMPARE(added["title"].toString(), "Por esta vez");
        QCOMPARE(added["isDefault"].toBool(), true);

        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
        QCOMPARE(Preferences().provider(), Provider::gemini());
    }

    void theDefaultTrackFlagOverridesTheStoredChoiceBothWays() {
        for (const bool stored : {true, false}) {
            // QtTest calls init() once per test function, not once per loop pass, so the second
            // pass has to clean up after the first itself.
            DoravIVA::Testing::Sandbox::clearSettings();
            fs::remove(media_ / "movie.es.mkv");
            Preferences preferences;
            preferences.setProvider(Provider::echo());
            preferences.setMakeDefault(stored);
            // The flag is the opposite of what is stored: a stored true runs with
            // --no-default-track and must give false.
            const QJsonObject run = translate({stored ? "--no-default-track" : "--default-track"});
            QCOMPARE(run["ok"].toBool(), true);
            QCOMPARE(run["finalTracks"].toArray().last().toObject()["isDefault"].toBool(), !stored);
        }
    }

    void theStoredEngineIsUsedWhenNoFlagNamesOne() {
        Preferences preferences;
        preferences.setProvider(Provider::gemini());
        preferences.setModel("", Provider::gemini());
        QProcess cli;
        // No --provider here, so an error that names Gemini can only come from the stored engine.
        cli.start(DORAVIVA_CLI, {"translate", QString::fromStdString((media_ / "movie.mkv").string())});
        QVERIFY(cli.waitForFinished(300000));
        QCOMPARE(cli.exitCode(), 1);
        const QString error = QString::fromUtf8(cli.readAllStandardError());
        QVERIFY2(error.contains("Falta la API key de Google Gemini"), qPrintable(error));
        QVERIFY(!fs::exists(media_ / "movie.es.mkv"));
    }

private:
    /// One `translate --json` run on the test video, read back as its JSON line.
    QJsonObject translate(QStringList flags) {
        QProcess cli;
        // Prepending in this order gives "translate --json", then the caller's flags, then the
        // film.
        flags.prepend("--json");
        flags.prepend("translate");
        flags.append(QString::fromStdString((media_ / "movie.mkv").string()));
        cli.start(DORAVIVA_CLI, flags);
        // An empty object has no "ok", so after a timeout the caller's own check on it fails.
        if (!cli.waitForFinished(300000))
            return {};
        const QByteArray output = cli.readAllStandardOutput();
        // Trimming comes first, since the final newline would otherwise leave an empty last piece
        // to parse.
        const QJsonObject line = QJsonDocument::fromJson(output.trimmed().split('\n').last()).object();
        if (line.isEmpty())
            qWarning() << output << cli.readAllStandardError();
        return line;
    }

    QString sandbox_;
    fs::path media_;
};

DORAVIVA_SANDBOXED_TEST_MAIN(CommandLineSettingsTests)
#include "CommandLineSettingsTests.moc"
