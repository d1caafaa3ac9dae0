// The settings sheet, driven through its real widgets offscreen: provider switching, the
// presets and the address, model discovery against a local server, and the connection test.

#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Settings/SettingsDialog.h"
#include "DoravIVA/Widgets/Notice.h"
#include "Support/Sandbox.h"
#include "Support/ScriptedServer.h"
#include "TalvoKit/Translate/Engines/Keychain.h"
#include "TalvoKit/Translate/Engines/Provider.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <cstdlib>
#include <memory>

using namespace DoravIVA;
using TalvoKit::Provider;
using TalvoKit::Testing::Answer;
using TalvoKit::Testing::Received;
using TalvoKit::Testing::ScriptedServer;

namespace {

bool inTestSession() {
    return std::getenv("DORAVIVA_IN_TEST_SESSION") != nullptr; // NOLINT(concurrency-mt-unsafe)
}

const char* const pong = R"({"choices":[{"message":{"role":"assistant","content":"PONG"}}]})";

/// A local OpenAI-compatible server that lists `models` and answers every completion with PONG.
void serveModels(ScriptedServer& server, const std::string& models) {
    server.answerWith([models](const Received& request) {
        if (request.method == "GET")
            return Answer{.body = models};
        return Answer{.body = pong};
    });
}

} // namespace

class SettingsDialogWidgetTests : public QObject {
    Q_OBJECT

public:
    explicit SettingsDialogWidgetTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private:
    template <class Widget> Widget* find(const char* name) const {
        auto* widget = view_->findChild<Widget*>(QString::fromLatin1(name));
        if (widget == nullptr)
            qFatal("no widget named %s", name);
        return widget;
    }

    void choose(const Provider& provider) const {
        auto* row = find<QAbstractButton>(("provider-" + provider.id).c_str());
        QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    }

    static void retype(QLineEdit* field, const QString& text) {
        field->setFocus();
        field->selectAll();
        if (text.isEmpty())
            QTest::keyClick(field, Qt::Key_Backspace);
        else
            QTest::keyClicks(field, text); // the first key replaces the selection
    }

    /// Points the local provider at `server` by typing its address, then presses "Buscar".
    void searchLocal(const ScriptedServer& server) const {
        choose(Provider::local());
        retype(find<QLineEdit>("address"), QString::fromStdString(server.url("/v1")));
        QTest::mouseClick(find<QPushButton>("search"), Qt::LeftButton);
        QTRY_VERIFY(find<QPushButton>("search")->isEnabled());
    }

    void testConnection() const {
        QSignalSpy tested(view_.get(), &SettingsDialog::connectionTested);
        QTest::mouseClick(find<QPushButton>("testConnection"), Qt::LeftButton);
        QVERIFY(tested.wait(10000));
    }

    static void forgetKeys() {
        for (const auto& provider : Provider::all())
            TalvoKit::Keychain::remove(provider.id);
    }

private slots:
    void init() {
        Testing::Sandbox::clearSettings();
        if (inTestSession())
            forgetKeys();
        preferences_ = std::make_unique<Preferences>();
        view_ = std::make_unique<SettingsDialog>(*preferences_);
        view_->show();
        QVERIFY(QTest::qWaitForWindowExposed(view_.get()));
    }

    void cleanup() {
        view_.reset();
        QCoreApplication::processEvents();
        preferences_.reset();
        if (inTestSession())
            forgetKeys();
    }

    void theSheetHasItsFixedSizeAndClosesWithListo() {
        QCOMPARE(view_->size(), QSize(580, 640));
        QVERIFY(find<QPushButton>("done")->isDefault());
        QTest::mouseClick(find<QPushButton>("done"), Qt::LeftButton);
        QVERIFY(!view_->isVisible());
    }

    void eachKindOfProviderShowsItsOwnControls_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<bool>("key");
        QTest::addColumn<bool>("address");
        QTest::addColumn<bool>("model");
        QTest::addColumn<bool>("effort");
        QTest::addColumn<bool>("cli");
        QTest::addColumn<bool>("echo");
        QTest::newRow("anthropic") << "anthropic" << true << false << true << true << false << false;
        QTest::newRow("gemini") << "gemini" << true << false << true << false << false << false;
        QTest::newRow("local") << "local" << false << true << true << false << false << false;
        QTest::newRow("custom") << "custom" << true << true << true << false << false << false;
        QTest::newRow("claude program") << "claudeCLI" << false << false << false << false << true << false;
        QTest::newRow("test engine") << "echo" << false << false << false << false << false << true;
    }

    void eachKindOfProviderShowsItsOwnControls() {
        QFETCH(QString, id);
        choose(Provider::byID(id.toStdString()));
        QCOMPARE(preferences_->providerIDStorage(), id.toStdString());
        QFETCH(bool, key);
        QFETCH(bool, address);
        QFETCH(bool, model);
        QFETCH(bool, effort);
        QFETCH(bool, cli);
        QFETCH(bool, echo);
        QCOMPARE(find<QLineEdit>("apiKey")->isVisible(), key);
        QCOMPARE(find<QLineEdit>("address")->isVisible(), address);
        QCOMPARE(find<QLineEdit>("modelField")->isVisible(), model);
        QCOMPARE(find<QComboBox>("effort")->isVisible(), effort);
        QCOMPARE(find<QLineEdit>("cliPath")->isVisible(), cli);
        QCOMPARE(find<QLabel>("echoNote")->isVisible(), echo);
        QCOMPARE(find<QLineEdit>("apiKey")->echoMode(), QLineEdit::Password);
    }

    void theKeyboardFocusStaysOnBuscarThroughTheSearch() {
        ScriptedServer server;
        serveModels(server, R"({"data":[{"id":"qwen3:8b"}]})");
        choose(Provider::local());
        retype(find<QLineEdit>("address"), QString::fromStdString(server.url("/v1")));
        view_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(view_.get()));
        auto* search = find<QPushButton>("search");
        search->setFocus();
        QTest::keyClick(search, Qt::Key_Space);
        QVERIFY(!search->isEnabled());
        QVERIFY(QApplication::focusWidget() != find<QLineEdit>("ffmpegFolder"));
        QTRY_VERIFY(search->isEnabled());
        QCOMPARE(QApplication::focusWidget(), search);
    }

    void switchingProviderClearsTheNoticeTheModelsAndTheSearchError() {
        ScriptedServer server;
        serveModels(server, R"({"data":[{"id":"qwen3:8b"},{"id":"llama3.2"}]})");
        searchLocal(server);
        QVERIFY(find<QComboBox>("modelPicker")->isVisible());
        testConnection();
        QCOMPARE(find<Notice>("testNotice")->text(),
                 QStringLiteral("Modelo local respondió correctamente. Todo listo."));

        choose(Provider::custom());
        QVERIFY(!find<Notice>("testNotice")->isVisible());
        QVERIFY(!find<QComboBox>("modelPicker")->isVisible());
        QVERIFY(find<QLineEdit>("modelField")->isVisible());
        QCOMPARE(find<QLabel>("searchStatus")->text(),
                 QStringLiteral("«Buscar» le pregunta a Otro servicio qué modelos podés usar con tu clave."));

        // A failed search leaves its error under the model row until the provider changes.
        server.answerWith([](const Received&) { return Answer{.status = 500, .body = "{}"}; });
        choose(Provider::local());
        QTest::mouseClick(find<QPushButton>("search"), Qt::LeftButton);
        QTRY_VERIFY(find<QPushButton>("search")->isEnabled());
        QCOMPARE(find<QLabel>("searchStatus")->text(),
                 QStringLiteral("El servidor respondió con un error al listar modelos."));
        choose(Provider::openAI());
        QCOMPARE(
            find<QLabel>("searchStatus")->text(),
            QStringLiteral("«Buscar» le pregunta a ChatGPT (OpenAI) qué modelos podés usar con tu clave."));
    }

    void switchingProviderLoadsThatProvidersKey() {
        if (!inTestSession())
            QSKIP("run through scripts/test, which provides a throwaway keyring");
        TalvoKit::Keychain::set("sk-custom", Provider::custom().id);
        choose(Provider::openAI());
        QCOMPARE(find<QLineEdit>("apiKey")->text(), QString());
        QTest::keyClicks(find<QLineEdit>("apiKey"), "sk-openai");
        QCOMPARE(TalvoKit::Keychain::get(Provider::openAI().id), std::string("sk-openai"));
        choose(Provider::custom());
        QCOMPARE(find<QLineEdit>("apiKey")->text(), QStringLiteral("sk-custom"));
        choose(Provider::openAI());
        QCOMPARE(find<QLineEdit>("apiKey")->text(), QStringLiteral("sk-openai"));
        // The key never reaches the settings file.
        QFile file(preferences_->fileName());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(!file.readAll().contains("sk-openai"));
    }

    void typingAKeyMakesTheEngineReadyAndClearingItRemovesTheKey() {
        if (!inTestSession())
            QSKIP("run through scripts/test, which provides a throwaway keyring");
        choose(Provider::claude());
        auto* ready = find<QWidget>("ready");
        QVERIFY(!ready->isVisible());
        QTest::keyClicks(find<QLineEdit>("apiKey"), "s");
        QVERIFY(ready->isVisible());
        // A store that took the key has nothing to say about it.
        QVERIFY(!find<QLabel>("keyWarning")->isVisible());
        retype(find<QLineEdit>("apiKey"), QString());
        QVERIFY(!ready->isVisible());
        QCOMPARE(TalvoKit::Keychain::get(Provider::claude().id), std::string());
    }

    void presetsFollowTheAddress() {
        choose(Provider::custom());
        auto* presets = find<QComboBox>("presets");
        auto* address = find<QLineEdit>("address");
        QCOMPARE(presets->currentText(), QStringLiteral("OpenRouter"));
        QCOMPARE(find<QLabel>("presetHint")->text(),
                 QStringLiteral("Un solo lugar para modelos de muchos proveedores"));

        presets->setFocus();
        QTest::keyClick(presets, Qt::Key_Down);
        QCOMPARE(presets->currentText(), QStringLiteral("Groq"));
        QCOMPARE(address->text(), QStringLiteral("https://api.groq.com/openai/v1"));
        QCOMPARE(preferences_->baseURL(Provider::custom()), std::string("https://api.groq.com/openai/v1"));

        retype(address, QStringLiteral("https://api.mistral.ai/v1"));
        QCOMPARE(presets->currentText(), QStringLiteral("Mistral"));
        QVERIFY(!find<QLabel>("presetHint")->isVisible()); // Mistral has no hint
        QTest::keyClick(address, Qt::Key_Slash);
        QCOMPARE(presets->currentText(), QStringLiteral("Personalizado"));

        // "Personalizado" keeps whatever address is typed.
        presets->setCurrentIndex(presets->count() - 2);
        QTest::keyClick(presets, Qt::Key_Down);
        QCOMPARE(address->text(), QStringLiteral("https://api.mistral.ai/v1/"));

        // An emptied address falls back to the provider's default, which is the first preset.
        retype(address, QString());
        QCOMPARE(address->text(), QStringLiteral("https://openrouter.ai/api/v1"));
        QCOMPARE(address->selectedText(), address->text()); // so that typing replaces it
        QCOMPARE(presets->currentText(), QStringLiteral("OpenRouter"));
    }

    void anAddressIsStoredWithoutTheKeyItHoldsAndSaysWhereTheKeyGoes() {
        choose(Provider::custom());
        auto* address = find<QLineEdit>("address");
        auto* warning = find<QLabel>("addressWarning");
        retype(address, QStringLiteral("https://api.mistral.ai/v1"));
        QVERIFY(!warning->isVisible());

        // Typed key by key, the key is stored in the clear until the "@" comes: then it goes,
        // from the field too.
        retype(address, QStringLiteral("https://me:sk-secret@123@api.mistral.ai/v1"));
        QCOMPARE(address->text(), QStringLiteral("https://api.mistral.ai/v1"));
        QVERIFY(warning->isVisible());
        QVERIFY(warning->text().contains(QStringLiteral("«API key»")));
        QCOMPARE(preferences_->baseURL(Provider::custom()), std::string("https://api.mistral.ai/v1"));
        QCoreApplication::processEvents(); // QSettings writes its file when the loop is idle
        QFile stored(preferences_->fileName());
        QVERIFY(stored.open(QIODevice::ReadOnly));
        const QByteArray bytes = stored.readAll();
        QVERIFY(bytes.contains("api.mistral.ai"));
        QVERIFY(!bytes.contains("sk-secret"));

        choose(Provider::local());
        QVERIFY(!warning->isVisible());
    }

    void choosingAPresetEmptiesTheModelList() {
        ScriptedServer server;
        serveModels(server, R"({"data":[{"id":"m"}]})");
        searchLocal(server);
        QVERIFY(find<QComboBox>("modelPicker")->isVisible());
        auto* presets = find<QComboBox>("presets");
        presets->setFocus();
        QTest::keyClick(presets, Qt::Key_Home);
        QCOMPARE(presets->currentText(), QStringLiteral("Ollama"));
        QVERIFY(!find<QComboBox>("modelPicker")->isVisible());
        QCOMPARE(find<QLineEdit>("modelField")->text(), QStringLiteral("m"));
    }

    void searchFillsThePickerFromTheServer_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::newRow("a listed model stays") << "llama3.2"
                                              << "llama3.2";
        QTest::newRow("an unlisted model becomes the first listed") << "gone"
                                                                    << "deepseek-r1";
        QTest::newRow("no model becomes the first listed") << ""
                                                           << "deepseek-r1";
    }

    void searchFillsThePickerFromTheServer() {
        QFETCH(QString, before);
        QFETCH(QString, after);
        preferences_->setModel(before.toStdString(), Provider::local());
        ScriptedServer server;
        serveModels(server,
                    R"({"data":[{"id":"qwen3:8b"},{"id":"llama3.2"},{"id":"deepseek-r1"},{"id":"m3"},)"
                    R"({"id":"m4"},{"id":"m5"},{"id":"m6"},{"id":"m7"},{"id":"m8"},{"id":"m9"},)"
                    R"({"id":"m10"},{"id":"m11"}]})");
        searchLocal(server);
        QCOMPARE(server.requestCount(), std::size_t(1));
        QCOMPARE(server.received().front().target, std::string("/v1/models"));
        auto* picker = find<QComboBox>("modelPicker");
        QVERIFY(picker->isVisible());
        QVERIFY(!find<QLineEdit>("modelField")->isVisible());
        QCOMPARE(picker->count(), 12);
        QCOMPARE(picker->itemText(0), QStringLiteral("deepseek-r1")); // in code-point order
        QCOMPARE(picker->currentText(), after);
        QCOMPARE(preferences_->model(Provider::local()), after.toStdString());
        QCOMPARE(find<QLabel>("searchStatus")->text(), QStringLiteral("12 modelos disponibles."));

        // Picking another listed model stores it.
        picker->setFocus();
        QTest::keyClick(picker, Qt::Key_End);
        QCOMPARE(preferences_->model(Provider::local()), std::string("qwen3:8b"));
    }

    void searchReportsFailuresUnderTheModelRow_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("an empty list") << 200 << R"({"data":[]})"
                                       << "El servicio no devolvió ningún modelo.";
        QTest::newRow("an error status") << 401 << R"({"error":"no"})"
                                         << "El servidor respondió con un error al listar modelos.";
    }

    void searchReportsFailuresUnderTheModelRow() {
        QFETCH(int, status);
        QFETCH(QString, body);
        QFETCH(QString, message);
        ScriptedServer server;
        server.script({{.status = status, .body = body.toStdString()}});
        preferences_->setModel("kept", Provider::local());
        searchLocal(server);
        QCOMPARE(find<QLabel>("searchStatus")->text(), message);
        QVERIFY(find<QLineEdit>("modelField")->isVisible());
        QCOMPARE(find<QLineEdit>("modelField")->text(), QStringLiteral("kept"));
    }

    void testingTheTestEngineSucceeds() {
        choose(Provider::echo());
        QVERIFY(find<QWidget>("ready")->isVisible());
        testConnection();
        auto* notice = find<Notice>("testNotice");
        QVERIFY(notice->isVisible());
        QCOMPARE(notice->kind(), Notice::Kind::info);
        QCOMPARE(notice->text(),
                 QStringLiteral("Prueba (sin traducir) respondió correctamente. Todo listo."));
        QVERIFY(find<QPushButton>("testConnection")->isEnabled());
    }

    void testingWithAMissingModelWarnsWithoutARequest() {
        ScriptedServer server;
        serveModels(server, R"({"data":[]})");
        choose(Provider::local());
        retype(find<QLineEdit>("address"), QString::fromStdString(server.url("/v1")));
        QVERIFY(!find<QWidget>("ready")->isVisible());
        testConnection();
        auto* notice = find<Notice>("testNotice");
        QCOMPARE(notice->kind(), Notice::Kind::warning);
        QCOMPARE(notice->text(),
                 QStringLiteral(
                     "Elegí un modelo en Ajustes: apretá «Buscar» para ver los que ofrece Modelo local."));
        QCOMPARE(server.requestCount(), std::size_t(0));

        // Typing a model makes it ready; the old notice stays until the next result replaces it.
        QTest::keyClicks(find<QLineEdit>("modelField"), "qwen3:8b");
        QVERIFY(find<QWidget>("ready")->isVisible());
        QVERIFY(notice->isVisible());
        testConnection();
        QCOMPARE(notice->kind(), Notice::Kind::info);
        QCOMPARE(server.requestCount(), std::size_t(1));
    }

    void aSearchAnsweredAfterTheSwitchIsDropped() {
        ScriptedServer server;
        server.script({{.body = R"({"data":[{"id":"late"}]})", .hold = true}});
        choose(Provider::local());
        retype(find<QLineEdit>("address"), QString::fromStdString(server.url("/v1")));
        QTest::mouseClick(find<QPushButton>("search"), Qt::LeftButton);
        QVERIFY(!find<QPushButton>("search")->isEnabled());
        QVERIFY(server.waitForRequests(1));
        choose(Provider::custom());
        QVERIFY(find<QPushButton>("search")->isEnabled());
        server.stop(); // releases the held request
        // Once the dropped search has ended, whatever it sent back has been delivered, or not.
        QTRY_VERIFY_WITH_TIMEOUT(!view_->hasRunningWork(), 60000);
        QCoreApplication::processEvents();
        QVERIFY(!find<QComboBox>("modelPicker")->isVisible());
        QCOMPARE(preferences_->model(Provider::local()), std::string());
    }

    void closingTheSheetWhileSearchingDropsTheAnswer() {
        ScriptedServer server;
        server.script({{.body = R"({"data":[{"id":"late"}]})", .hold = true}});
        choose(Provider::local());
        retype(find<QLineEdit>("address"), QString::fromStdString(server.url("/v1")));
        QTest::mouseClick(find<QPushButton>("search"), Qt::LeftButton);
        QVERIFY(server.waitForRequests(1));
        view_.reset(); // the pending request is stopped and its thread joined; its answer is dropped
        server.stop();
        QCoreApplication::processEvents();
        QCOMPARE(preferences_->model(Provider::local()), std::string());
    }

    void theClaudeProgramStatusFollowsThePathField() {
        choose(Provider::claudeCLI());
        const QTemporaryDir folder;
        const QString program = folder.filePath("claude");
        QFile file(program);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("#!/bin/sh\necho PONG\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        retype(find<QLineEdit>("cliPath"), program);
        QCOMPARE(preferences_->cliBinaryPath(), program.toStdString());
        QCOMPARE(find<QWidget>("cliStatus")->findChildren<QLabel*>().last()->text(),
                 QStringLiteral("Encontrado en ") + program);
        auto* model = find<QComboBox>("cliModel");
        QCOMPARE(model->currentText(), QStringLiteral("Sonnet"));
        model->setFocus();
        QTest::keyClick(model, Qt::Key_Home);
        QCOMPARE(preferences_->cliModel(), std::string("opus"));
    }

    void theFFmpegFolderIsStored() {
        retype(find<QLineEdit>("ffmpegFolder"), QStringLiteral("/nowhere"));
        QCOMPARE(preferences_->ffmpegDirectory(), std::string("/nowhere"));
    }

    /// With DORAVIVA_SETTINGS_SHOTS set to a folder, renders the sheet for each kind of engine
    /// into PNG files there, for review.
    void rendersForReview() {
        const QByteArray folder = qgetenv("DORAVIVA_SETTINGS_SHOTS");
        if (folder.isEmpty())
            QSKIP("set DORAVIVA_SETTINGS_SHOTS to a folder to render the sheet");
        QDir().mkpath(QString::fromLocal8Bit(folder));
        const auto save = [&](const char* name) {
            QCoreApplication::processEvents(); // pending relayouts, e.g. of a notice that just appeared
            view_->revealDetails();
            QVERIFY(view_->grab().save(QDir(QString::fromLocal8Bit(folder)).filePath(name)));
        };
        view_->selectProvider(Provider::claude());
        save("settings-anthropic.png");
        testConnection();
        save("settings-anthropic-tested.png");
        ScriptedServer server;
        serveModels(server, R"({"data":[{"id":"qwen3:8b"},{"id":"llama3.2"}]})");
        preferences_->setBaseURL("http://127.0.0.1:11434/v1", Provider::local());
        view_->selectProvider(Provider::custom());
        save("settings-custom.png");
        searchLocal(server);
        retype(find<QLineEdit>("address"), QStringLiteral("http://127.0.0.1:11434/v1"));
        save("settings-local.png");
        view_->selectProvider(Provider::claudeCLI());
        save("settings-claude-program.png");
        view_->selectProvider(Provider::echo());
        testConnection();
        save("settings-test-engine.png");
    }

private:
    QString sandbox_;
    std::unique_ptr<Preferences> preferences_;
    std::unique_ptr<SettingsDialog> view_;
};

int main(int argc, char** argv) {
    const DoravIVA::Testing::Sandbox sandbox;
    QApplication app(argc, argv);
    SettingsDialogWidgetTests tests(sandbox.path());
    return QTest::qExec(&tests, argc, argv);
}

#include "SettingsDialogWidgetTests.moc"
