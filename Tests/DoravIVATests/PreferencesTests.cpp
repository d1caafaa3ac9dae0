/*
 * Exercises Preferences against a real settings file: typed setters and getters, the fallback for
 * stored text that cannot be parsed, and the engine configuration and job options assembled from
 * the stored values. A one-time check first requires the settings and cache paths to lie under the
 * sandbox, and the settings are cleared before each test. Tests usually write through one instance
 * or straight into the file, then check through a getter, a second instance or the file's own
 * text. That separates what is stored from what is merely a default.
 */
#include "DoravIVA/Model/Preferences.h"
#include "Support/Sandbox.h"
#include "TalvoKit/Translate/Engines/Keychain.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QUuid>
#include <QtTest>
#include <functional>
#include <utility>
#include <vector>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;

/// Reads one value through the typed accessors.
using Reader = std::function<QString(const Preferences&)>;
// Lets a Reader travel as a column of QtTest data, so each row can name the accessor it checks.
// The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Reader)

namespace {

/// The settings file as text, one entry per line, as the user would find it on disk.
QStringList storedLines(const Preferences& preferences) {
    // Opens the file itself instead of asking Preferences, so a value shows up here only once it
    // has reached the disk. A file that cannot be opened gives an empty list, just like an empty
    // file.
    QFile file(preferences.fileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

/// Writes a raw value past the typed accessors, as a hand-edited file or an older version would.
void storeRaw(const QString& key, const QVariant& value) {
    // Must resolve to the same file that Preferences reads. If it did not, the rows with a known
    // value, such as "gemini", would fail because the defaults would be read instead.
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, "DoravIVA", "DoravIVA");
    settings.setValue(key, value);
    settings.sync();
}

} // namespace

// QtTest runs the private slots in order of declaration, apart from the special ones:
// initTestCase() once at the start, init() before each test function and data row, and a slot
// ending in _data to supply rows for its namesake.
class PreferencesTests : public QObject {
    Q_OBJECT

public:
    explicit PreferencesTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    // A failure here makes QtTest skip the test functions, so none of their writes take place.
    void initTestCase() {
        // Guard: every write below must land in the sandbox, never in the user's own settings.
        QVERIFY2(Preferences().fileName().startsWith(sandbox_), qPrintable(Preferences().fileName()));
        QVERIFY(QString::fromStdString(Preferences::cacheDirectory().string()).startsWith(sandbox_));
    }
    // Gives each test and each data row an empty store. Checks on defaults, on the number of
    // stored lines and on change signals depend on that.
    void init() { Testing::Sandbox::clearSettings(); }

    void freshInstallReadsEveryDefaultAndStoresNothing() {
        const Preferences preferences;
        QCOMPARE(preferences.providerIDStorage(), "anthropic");
        QCOMPARE(preferences.provider(), Provider::claude());
        QCOMPARE(preferences.cliModel(), "sonnet");
        QCOMPARE(preferences.cliBinaryPath(), "");
        QCOMPARE(preferences.anthropicEffortRaw(), "low");
        QVERIFY(preferences.anthropicEffort() == AnthropicBackend::Effort::low);
        QCOMPARE(preferences.variantRaw(), "neutro");
        QVERIFY(preferences.variant() == SpanishVariant::neutro);
        QCOMPARE(preferences.stripSDH(), false);
        QCOMPARE(preferences.stripParens(), true);
        QCOMPARE(preferences.sidecar(), false);
        QCOMPARE(preferences.makeDefault(), true);
        QCOMPARE(preferences.trackTitle(), "Español (traducido)");
        QCOMPARE(preferences.batchSize(), 40);
        QCOMPARE(preferences.concurrency(), 3);
        QCOMPARE(preferences.useCache(), true);
        QCOMPARE(preferences.brief(), true);
        // The choice is an optional that stays empty until setBrief() is called. The true from
        // brief() above is therefore derived from the default provider, not read from the file.
        QVERIFY(!preferences.briefChoice());
        QCOMPARE(preferences.ffmpegDirectory(), "");
        for (const auto& provider : Provider::all()) {
            QCOMPARE(preferences.model(provider), "");
            QCOMPARE(preferences.baseURL(provider), provider.defaultBaseURL);
        }
        (void)preferences.engineConfiguration();
        (void)preferences.makeJobOptions(std::nullopt, std::nullopt, false);
        QCOMPARE(storedLines(preferences), QStringList());
    }

    void everySettingIsStoredUnderItsOwnKeyAndReadBack() {
        // Pairs each write with the exact line expected in the file. Values differ from the
        // defaults where a mix-up could hide, such as 25 for a batch size of 40. The brief is set
        // to true because its default for the local provider is false.
        const std::vector<std::pair<std::function<void(Preferences&)>, QString>> cases = {
            {[](Preferences& p) { p.setProvider(Provider::local()); }, "providerID=local"},
            {[](Preferences& p) { p.setCliModel("opus"); }, "cliModel=opus"},
            {[](Preferences& p) { p.setCliBinaryPath("/opt/claude/bin/claude"); },
             "cliBinaryPath=/opt/claude/bin/claude"},
            {[](Preferences& p) { p.setAnthropicEffort(AnthropicBackend::Effort::xhigh); },
             "anthropicEffort=xhigh"},
            {[](Preferences& p) { p.setVariant(SpanishVariant::rioplatense); }, "variant=rioplatense"},
            {[](Preferences& p) { p.setStripSDH(true); }, "stripSDH=true"},
            {[](Preferences& p) { p.setStripParens(false); }, "stripParens=false"},
            {[](Preferences& p) { p.setSidecar(true); }, "sidecar=true"},
            {[](Preferences& p) { p.setMakeDefault(false); }, "makeDefault=false"},
            {[](Preferences& p) { p.setTrackTitle("Castellano"); }, "trackTitle=Castellano"},
            {[](Preferences& p) { p.setBatchSize(25); }, "batchSize=25"},
            {[](Preferences& p) { p.setConcurrency(6); }, "concurrency=6"},
            {[](Preferences& p) { p.setUseCache(false); }, "useCache=false"},
            {[](Preferences& p) { p.setBrief(true); }, "brief=true"},
            {[](Preferences& p) { p.setFfmpegDirectory("/opt/ffmpeg/bin"); },
             "ffmpegDirectory=/opt/ffmpeg/bin"},
            {[](Preferences& p) { p.setModel("llama3.2", Provider::local()); },
             "provider.local.model=llama3.2"},
            {[](Preferences& p) { p.setBaseURL("http://127.0.0.1:9/v1", Provider::local()); },
             "provider.local.baseURL=http://127.0.0.1:9/v1"},
        };
        Preferences preferences;
        // Performs all the writes before any check, so two settings sharing a key would overwrite
        // each other and leave one expected line missing.
        for (const auto& [write, line] : cases)
            write(preferences);
        const QStringList lines = storedLines(preferences);
        for (const auto& [write, line] : cases)
            QVERIFY2(lines.contains(line), qPrintable(line + " not in:\n" + lines.join('\n')));
        // With 17 cases the file must have 18 lines, so a setter that stored an extra entry would
        // fail here. The per-provider keys use dots; QSettings would turn a slash into a group
        // with its own header and break the count.
        QCOMPARE(lines.size(), static_cast<qsizetype>(cases.size()) + 1); // and the [General] header

        // Another instance (the other front end, the next launch) sees exactly what was written.
        const Preferences next;
        QCOMPARE(next.provider(), Provider::local());
        QCOMPARE(next.cliModel(), "opus");
        QCOMPARE(next.cliBinaryPath(), "/opt/claude/bin/claude");
        QVERIFY(next.anthropicEffort() == AnthropicBackend::Effort::xhigh);
        QVERIFY(next.variant() == SpanishVariant::rioplatense);
        QCOMPARE(next.stripSDH(), true);
        QCOMPARE(next.stripParens(), false);
        QCOMPARE(next.sidecar(), true);
        QCOMPARE(next.makeDefault(), false);
        QCOMPARE(next.trackTitle(), "Castellano");
        QCOMPARE(next.batchSize(), 25);
        QCOMPARE(next.concurrency(), 6);
        QCOMPARE(next.useCache(), false);
        QCOMPARE(next.brief(), true); // the choice holds for the local server too
        QCOMPARE(next.ffmpegDirectory(), "/opt/ffmpeg/bin");
        QCOMPARE(next.model(Provider::local()), "llama3.2");
        QCOMPARE(next.baseURL(Provider::local()), "http://127.0.0.1:9/v1");
    }

    void textsOutsideASCIIRoundTrip() {
        Preferences preferences;
        preferences.setTrackTitle("Español (traducido) «ñandú»");
        // Reads through a fresh instance and compares values, not file text, so the test does not
        // depend on how the file encodes these characters.
        QCOMPARE(Preferences().trackTitle(), "Español (traducido) «ñandú»");
    }

    void unreadableStoredValuesFallBack_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<Reader>("read");
        QTest::addColumn<QString>("expected");
        // The readers turn each typed result into text, so providers, enums, numbers and Booleans
        // can share one string column for the expected value.
        const Reader provider = [](const Preferences& p) { return QString::fromStdString(p.provider().id); };
        const Reader variant = [](const Preferences& p) {
            return QString::fromStdString(std::string(rawValue(p.variant())));
        };
        const Reader effort = [](const Preferences& p) {
            return QString::fromStdString(std::string(rawValue(p.anthropicEffort())));
        };
        const Reader batch = [](const Preferences& p) { return QString::number(p.batchSize()); };
        const Reader parens = [](const Preferences& p) { return QVariant(p.stripParens()).toString(); };
        QTest::newRow("unknown provider") << "providerID" << QVariant("mistral") << provider << "anthropic";
        // Matching is case-sensitive: the id is "openai", so "OpenAI" counts as unknown and gives
        // the default provider.
        QTest::newRow("provider in capitals")
            << "providerID" << QVariant("OpenAI") << provider << "anthropic";
        // Rows with a known value show that the raw text really reaches the accessor; without
        // them, the fallback rows could pass on defaults alone.
        QTest::newRow("known provider") << "providerID" << QVariant("gemini") << provider << "gemini";
        QTest::newRow("unknown variant") << "variant" << QVariant("mexicano") << variant << "neutro";
        QTest::newRow("variant in capitals") << "variant" << QVariant("Espana") << variant << "neutro";
        QTest::newRow("known variant") << "variant" << QVariant("espana") << variant << "espana";
        QTest::newRow("unknown effort") << "anthropicEffort" << QVariant("extreme") << effort << "low";
        QTest::newRow("known effort") << "anthropicEffort" << QVariant("max") << effort << "max";
        QTest::newRow("number that is no number") << "batchSize" << QVariant("forty") << batch << "40";
        // 99999999999 is above the largest 32-bit int, 2147483647, so the default 40 is expected,
        // not a wrapped or truncated number.
        QTest::newRow("number beyond int") << "batchSize" << QVariant("99999999999") << batch << "40";
        // "0" parses as an integer, so it is returned as it is. Falling back covers text that
        // cannot be parsed, not numbers outside a useful range.
        QTest::newRow("zero passes unclamped") << "batchSize" << QVariant("0") << batch << "0";
        QTest::newRow("Boolean that is no Boolean") << "stripParens" << QVariant("maybe") << parens << "true";
        // The default is true, so reading false proves that "0" was parsed and not replaced by the
        // default.
        QTest::newRow("Boolean as a number") << "stripParens" << QVariant("0") << parens << "false";
    }
    void unreadableStoredValuesFallBack() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(Reader, read);
        QFETCH(QString, expected);
        storeRaw(key, stored);
        QCOMPARE(read(Preferences()), expected);
    }

    void rawTextsReadBackAsStoredEvenWhenTheTypedAccessorFallsBack() {
        storeRaw("variant", "mexicano");
        storeRaw("anthropicEffort", "extreme");
        storeRaw("providerID", "mistral");
        const Preferences preferences;
        QCOMPARE(preferences.variantRaw(), "mexicano");
        QCOMPARE(preferences.anthropicEffortRaw(), "extreme");
        QCOMPARE(preferences.providerIDStorage(), "mistral");
        // The configuration is built from the typed values, so unknown stored text reaches the
        // engine as the default effort and provider, while the raw accessors above still return it
        // unchanged.
        QVERIFY(preferences.engineConfiguration().effort == AnthropicBackend::Effort::low);
        QCOMPARE(preferences.engineConfiguration().provider, Provider::claude());
    }

    void eachProviderKeepsItsOwnModelAndAddress() {
        Preferences preferences;
        preferences.setProvider(Provider::openAI());
        preferences.setModel("gpt-4.1", Provider::openAI());
        preferences.setBaseURL("https://proxy.example/v1", Provider::openAI());
        preferences.setProvider(Provider::local());
        preferences.setModel("qwen2.5", Provider::local());
        preferences.setBaseURL("http://127.0.0.1:1234/v1", Provider::local());
        // Switching back shows that the local settings did not overwrite the OpenAI ones, and that
        // engineConfiguration() picks the model and address of whichever provider is current.
        preferences.setProvider(Provider::openAI());

        QCOMPARE(preferences.model(Provider::openAI()), "gpt-4.1");
        QCOMPARE(preferences.baseURL(Provider::openAI()), "https://proxy.example/v1");
        QCOMPARE(preferences.model(Provider::local()), "qwen2.5");
        QCOMPARE(preferences.baseURL(Provider::local()), "http://127.0.0.1:1234/v1");
        QCOMPARE(preferences.model(Provider::gemini()), "");
        QCOMPARE(preferences.engineConfiguration().model, "gpt-4.1");
        QCOMPARE(preferences.engineConfiguration().baseURL, "https://proxy.example/v1");

        // An empty address falls back to the default; an empty model stays empty, and is stored.
        preferences.setBaseURL("", Provider::openAI());
        preferences.setModel("", Provider::openAI());
        QCOMPARE(preferences.baseURL(Provider::openAI()), Provider::openAI().defaultBaseURL);
        QCOMPARE(preferences.model(Provider::openAI()), "");
        QCOMPARE(preferences.engineConfiguration().baseURL, Provider::openAI().defaultBaseURL);
        // An empty model is kept as an entry with nothing after the equals sign, so the key
        // remains in the file instead of being removed.
        QVERIFY(storedLines(preferences).contains("provider.openai.model="));
        QCOMPARE(preferences.model(Provider::local()), "qwen2.5");
    }

    void engineConfigurationAssemblesTheChosenProvidersSettings() {
        Preferences preferences;
        preferences.setProvider(Provider::claudeCLI());
        preferences.setCliModel("opus");
        preferences.setCliBinaryPath("/usr/local/bin/claude");
        preferences.setAnthropicEffort(AnthropicBackend::Effort::medium);
        // The per-provider model and the CLI model are separate settings, even for the CLI
        // provider; the configuration carries both, here "claude-x" and "opus".
        preferences.setModel("claude-x", Provider::claudeCLI());
        const EngineConfiguration configuration = preferences.engineConfiguration();
        QCOMPARE(configuration.provider, Provider::claudeCLI());
        QCOMPARE(configuration.cliModel, "opus");
        QCOMPARE(configuration.cliBinaryPath, "/usr/local/bin/claude");
        QVERIFY(configuration.effort == AnthropicBackend::Effort::medium);
        QCOMPARE(configuration.model, "claude-x");
        QCOMPARE(configuration.baseURL, Provider::claudeCLI().defaultBaseURL);
    }

    void apiKeyComesFromKeyStorageOnEveryReadAndNeverReachesTheFile() {
        // This has to come before the first Keychain call, so that a run without the throwaway
        // keyring neither stores nor removes a key.
        if (qEnvironmentVariableIsEmpty("DORAVIVA_IN_TEST_SESSION"))
            QSKIP("needs the throwaway keyring that scripts/test provides");
        const std::string first = "sk-test-" + QUuid::createUuid().toString(QUuid::Id128).toStdString();
        // Begins with the whole of the first key, so the single search for the first key in the
        // file below would find either one.
        const std::string second = first + "-rotated";
        Preferences preferences;
        preferences.setProvider(Provider::gemini());
        Keychain::set(first, Provider::gemini().id);
        QCOMPARE(preferences.engineConfiguration().apiKey, first);
        Keychain::set(second, Provider::gemini().id);
        // The same Preferences object returns the replaced key, so the key must be looked up on
        // each call and not remembered from the previous one.
        QCOMPARE(preferences.engineConfiguration().apiKey, second);
        // Another provider's key is its own.
        preferences.setProvider(Provider::openAI());
        // Compares with key storage itself because this test stores no key for OpenAI and so has
        // no fixed value to expect.
        QCOMPARE(preferences.engineConfiguration().apiKey, Keychain::get(Provider::openAI().id));
        Keychain::remove(Provider::gemini().id);

        const QString file = storedLines(preferences).join('\n');
        // An unreadable file would also come back empty and make the two negative checks below
        // pass for nothing. The provider set above guarantees at least one entry.
        QVERIFY(!file.isEmpty());
        QVERIFY(!file.contains(QString::fromStdString(first)));
        QVERIFY(!file.contains("apiKey", Qt::CaseInsensitive));
    }

    void jobOptionsCarryTheStoredValuesAndTheRunsChoices() {
        Preferences preferences;
        const JobOptions defaults = preferences.makeJobOptions(std::nullopt, std::nullopt, false);
        // Names just three fields; the others take the defaults of JobOptions itself. The two sets
        // of defaults therefore have to agree, and changing one in Preferences alone, such as the
        // batch size, would fail here.
        QVERIFY(defaults == (JobOptions{.makeDefault = true,
                                        .brief = true,
                                        .guideDirectory = Preferences::guideDirectory()}));
        QVERIFY(!defaults.outputPath);
        QVERIFY(!defaults.forcedTrackIndex);

        preferences.setVariant(SpanishVariant::latino);
        preferences.setStripSDH(true);
        preferences.setStripParens(false);
        preferences.setSidecar(true);
        preferences.setMakeDefault(false);
        preferences.setTrackTitle("Latino");
        // The two out-of-range numbers are treated differently: 0 passes through to the job
        // options, while a concurrency of 99 comes out as JobOptions::maxConcurrency.
        preferences.setBatchSize(0);
        preferences.setConcurrency(99);
        preferences.setUseCache(false);
        preferences.setBrief(false);
        const JobOptions options = preferences.makeJobOptions(fs::path("/videos/out.mkv"), 3, true);
        // The source language and context lines are not set through Preferences in this test, so
        // "eng" and 4 are what makeJobOptions() yields without being told. Designated initializers
        // must follow the order in which the members are declared.
        const JobOptions expected{.sourceLanguage = "eng",
                                  .variant = SpanishVariant::latino,
                                  .stripSDH = true,
                                  .stripParens = false,
                                  .makeDefault = false,
                                  .trackTitle = "Latino",
                                  .batchSize = 0,
                                  .concurrency = JobOptions::maxConcurrency, // 99 asked
                                  .contextLines = 4,
                                  .useCache = false,
                                  .outputPath = fs::path("/videos/out.mkv"),
                                  .sidecar = true,
                                  .forcedTrackIndex = 3,
                                  .force = true,
                                  .brief = false,
                                  .guideDirectory = Preferences::guideDirectory()};
        QVERIFY(options == expected);
    }

    void theBriefIsOnUntilChosenOnlyForEnginesInTheCloud() {
        for (const auto& provider : Provider::all())
            QCOMPARE(Preferences::briefByDefault(provider), provider.id != "local" && provider.id != "echo");
        Preferences preferences;
        preferences.setProvider(Provider::local());
        // Until a choice is stored, the default follows the current provider, so the same object
        // answers false for the local one and true after the switch to Claude. A stored false then
        // overrides Claude's true.
        QCOMPARE(preferences.brief(), false);
        preferences.setProvider(Provider::claude());
        QCOMPARE(preferences.brief(), true);
        preferences.setBrief(false);
        QCOMPARE(preferences.brief(), false);
        QCOMPARE(preferences.briefChoice(), std::optional(false));
    }

    void observersReadTheNewValueAndOnlyRealChangesNotify() {
        Preferences preferences;
        int seenBatchSize = 0;
        // Reads the value back inside the handler, so the setter must store it before it emits the
        // signal. Emitting first would leave the old batch size, 40, in seenBatchSize.
        connect(&preferences, &Preferences::changed, this, [&] { seenBatchSize = preferences.batchSize(); });
        QSignalSpy spy(&preferences, &Preferences::changed);
        preferences.setBatchSize(55);
        QCOMPARE(spy.count(), 1);
        QCOMPARE(seenBatchSize, 55);
        preferences.setBatchSize(55);
        QCOMPARE(spy.count(), 1);
        // Writing the default explicitly is a change: the value is now stored.
        preferences.setConcurrency(3);
        QCOMPARE(spy.count(), 2);
        QVERIFY(storedLines(preferences).contains("concurrency=3"));
        preferences.setModel("", Provider::gemini());
        QCOMPARE(spy.count(), 3);
    }

    void cacheDirectoryIsCreatedOnEveryRead() {
        const fs::path folder = Preferences::cacheDirectory();
        QCOMPARE(QString::fromStdString(folder.string()), QDir(sandbox_).filePath("data/DoravIVA/Cache"));
        QVERIFY(fs::is_directory(folder));
        QCOMPARE(Preferences::cacheDirectory(), folder);
        QVERIFY(fs::is_directory(folder));
        // Removes the parent folder too, so the next call has to recreate the missing levels of
        // the path, not just the last one.
        fs::remove_all(folder.parent_path());
        QCOMPARE(Preferences::cacheDirectory(), folder);
        QVERIFY(fs::is_directory(folder));
    }

private:
    // Root folder received by the constructor: the guard compares paths with it as a prefix, and
    // the cache test builds its expected path from it.
    QString sandbox_;
};

// The moc output is included below because the Q_OBJECT class is defined in a source file, not in
// a header.
DORAVIVA_SANDBOXED_TEST_MAIN(PreferencesTests)
#include "PreferencesTests.moc"
