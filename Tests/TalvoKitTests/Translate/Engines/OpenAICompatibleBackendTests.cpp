#include "Support/ConcurrentCalls.h"
#include "Support/EngineAnswers.h"
#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace TalvoKit;
using namespace TalvoKit::Testing;
using Json = nlohmann::json;

namespace {

std::string contentAnswer(const std::string& content) {
    return Json{{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", content}}}}})}}
        .dump();
}

using Testing::translationErrorOf;

class OpenAICompatibleBackendTest : public ::testing::Test {
protected:
    OpenAICompatibleBackend engine(const std::string& key = "sk-test",
                                   const std::string& suffix = "/v1") const {
        return OpenAICompatibleBackend(server.url(suffix), "llama3", key, "Modelo local", 0.3, 10,
                                       waits.wait());
    }

    ScriptedServer server;
    WaitLog waits;
};

TEST_F(OpenAICompatibleBackendTest, PostsTheChatRequestToTheAddressWithoutTrailingSlashes) {
    for (const std::string suffix : {"/v1", "/v1/", "/v1//", "/v1/ "}) {
        SCOPED_TRACE(suffix);
        server.script({{200, contentAnswer("Hola")}});
        const std::size_t before = server.requestCount();
        EXPECT_EQ(engine("sk-test", suffix).complete("Sistema", "Texto", {}), "Hola");
        ASSERT_EQ(server.requestCount(), before + 1);
        const Received request = server.received().back();
        EXPECT_EQ(request.method, "POST");
        EXPECT_EQ(request.target, "/v1/chat/completions");
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
        const Json expected = {
            {"model", "llama3"},
            {"temperature", 0.3},
            {"stream", false},
            {"messages", Json::array({{{"role", "system"}, {"content", "Sistema"}},
                                      {{"role", "user"}, {"content", "Texto"}}})},
        };
        EXPECT_EQ(Json::parse(request.body), expected);
    }
}

TEST_F(OpenAICompatibleBackendTest, SendsNoAuthorizationWithoutAKey) {
    server.script({{200, contentAnswer("Hola")}});
    EXPECT_EQ(engine("").complete("s", "p", {}), "Hola");
    EXPECT_FALSE(server.received().at(0).header("Authorization"));
}

TEST_F(OpenAICompatibleBackendTest, MapsEveryStatusToItsMessageFlagAndAttemptCount) {
    const std::string longText(350, 'y');
    const std::string jsonError = R"({"error":{"message":"bad"}})";
    struct Row {
        int status;
        std::string body;
        std::string message;
        bool fatal;
    };
    const std::vector<Row> rows = {
        // Error bodies are never parsed: the raw text is the detail.
        {400, jsonError, "Pedido inválido (400): " + jsonError, true},
        {401, "nope", "La API key fue rechazada (401): nope", true},
        {403, "", "La API key fue rechazada (403): ", true},
        {404, "model not found", "El servidor no reconoce el modelo «llama3» (404). model not found", true},
        {429, longText, "El servicio está saturado (429): " + longText.substr(0, 300), false},
        {500, "x", "El servicio está saturado (500): x", false},
        {502, "x", "El servicio está saturado (502): x", false},
        {503, "x", "El servicio está saturado (503): x", false},
        {501, "x", "El servidor devolvió 501: x", false},
        {504, "x", "El servidor devolvió 504: x", false},
        {204, "", "El servidor devolvió 204: ", false},
        {301, "x", "El servidor devolvió 301: x", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.status));
        WaitLog log;
        server.script({{row.status, row.body, "text/plain"}});
        const std::size_t before = server.requestCount();
        const OpenAICompatibleBackend backend(server.url("/v1"), "llama3", "", "Local", 0.3, 10, log.wait());
        const TranslationError error = translationErrorOf([&] { backend.complete("s", "p", {}); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_EQ(error.fatal(), row.fatal);
        EXPECT_EQ(server.requestCount() - before, row.fatal ? 1u : 3u);
        EXPECT_EQ(*log.seconds, (row.fatal ? std::vector<long long>{} : std::vector<long long>{1, 2}));
    }
}

TEST_F(OpenAICompatibleBackendTest, RemovesThinkSectionsAndRefusesEmptyAnswers) {
    const std::string empty = "El modelo local devolvió una respuesta vacía.";
    const std::vector<EngineAnswers::Case> rows = {
        {contentAnswer("<think>paso 1\npaso 2</think>\n\nHola\n"), "\n\nHola\n"},
        {contentAnswer("A<think>x</think>B<think>\ny\n</think>C"), "ABC"},
        {contentAnswer("  Hola  "), "  Hola  "},
        {R"({"choices":[{"message":{"content":"Uno"}},{"message":{"content":"Dos"}}]})", "Uno"},
        {contentAnswer("<think>solo pienso</think>\n \n"), std::nullopt, empty},
        {R"({"choices":[]})", std::nullopt, empty},
        {R"({})", std::nullopt, empty},
        {R"({"choices":[{}]})", std::nullopt, empty},
        {R"({"choices":[{"message":{"role":"assistant","content":null}}]})", std::nullopt, empty},
        {R"({"choices":[{"message":{"role":"assistant","content":null,"refusal":"I can't help with that."}}]})",
         std::nullopt,
         "El modelo declinó traducir este fragmento («I can't help with that.»). Probá con otro modelo."},
        {R"({"error":{"message":"Provider returned error","code":502}})", std::nullopt,
         "El servidor respondió con un error: Provider returned error"},
    };
    EngineAnswers::expectAnswers(
        server, [&] { return engine().complete("s", "p", {}); }, rows, 3);
}

TEST_F(OpenAICompatibleBackendTest, OnlyTheLocalProviderSpeaksOfALocalModel) {
    const std::string body = R"({"choices":[{"message":{"content":" "}}]})";
    EXPECT_EQ(Testing::translationErrorOf([&] { OpenAICompatibleBackend::answerFrom(body, true); }).message(),
              "El modelo local devolvió una respuesta vacía.");
    EXPECT_EQ(
        Testing::translationErrorOf([&] { OpenAICompatibleBackend::answerFrom(body, false); }).message(),
        "El modelo devolvió una respuesta vacía.");
    server.script({{200, body}, {200, body}, {200, body}});
    const OpenAICompatibleBackend cloud(server.url("/v1"), "gpt", "sk-test", "ChatGPT (OpenAI)", 0.3, 10,
                                        waits.wait());
    EXPECT_EQ(Testing::translationErrorOf([&] { cloud.complete("s", "p", {}); }).message(),
              "El modelo devolvió una respuesta vacía.");
}

TEST_F(OpenAICompatibleBackendTest, ASuccessBodyWithAListedKeyOfTheWrongTypeIsUndecodableAndRetried) {
    EngineAnswers::expectUndecodable(
        server, [&] { return engine().complete("s", "p", {}); },
        {"[]", R"({"choices":{}})", R"({"choices":["Hola"]})", R"({"choices":[{"message":"Hola"}]})",
         R"({"choices":[{"message":{"content":1}}]})",
         R"({"choices":[{"message":{"content":"ok"}},{"message":{"content":[]}}]})"},
        3);
}

TEST_F(OpenAICompatibleBackendTest, AServerThatCannotBeReachedIsFatalAtOnce) {
    const std::string address = server.url("/v1");
    server.stop();
    const std::string port = address.substr(address.rfind(':') + 1, address.size() - address.rfind(':') - 4);
    struct Row {
        std::string address;
        std::string message;
    };
    const std::vector<Row> rows = {
        {address + "/", "No pude conectarme a " + address + ". ¿Está corriendo el servidor local?"},
        {"http://localhost:" + port + "/v1",
         "No pude conectarme a http://localhost:" + port + "/v1. ¿Está corriendo el servidor local?"},
        // Loopback too, so nothing leaves the machine, but not named as this machine.
        {"http://127.0.0.2:" + port + "/v1",
         "No pude conectarme a http://127.0.0.2:" + port + "/v1. Revisá la dirección y tu conexión."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address);
        WaitLog log;
        const OpenAICompatibleBackend backend(row.address, "m", "", "Local", 0.3, 5, log.wait());
        const TranslationError error = translationErrorOf([&] { backend.complete("s", "p", {}); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_TRUE(error.fatal());
        EXPECT_TRUE(log.seconds->empty());
    }
    EXPECT_EQ(OpenAICompatibleBackend::unreachable("https://api.openai.com/v1"),
              "No pude conectarme a https://api.openai.com/v1. Revisá la dirección y tu conexión.");
}

TEST_F(OpenAICompatibleBackendTest, AnAnswerSlowerThanTheTimeoutIsRetriedNeverTakenForAStoppedServer) {
    // Held for ever; the timeout leaves a loaded machine (a sanitizer build) time to deliver it.
    server.script({{200, contentAnswer("tarde"), "application/json", true}});
    const OpenAICompatibleBackend backend(server.url("/v1"), "m", "", "Local", 0.3, 1.0, waits.wait());
    try {
        backend.complete("s", "p", {});
        ADD_FAILURE() << "no error";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.curlCode(), 28) << error.what(); // the time limit, passed on as it came
    }
    EXPECT_EQ(server.requestCount(), 3u) << "a server that answered the connection is running";
    EXPECT_EQ(*waits.seconds, (std::vector<long long>{1, 2}));
}

TEST_F(OpenAICompatibleBackendTest, ChecksModelAndAddressBeforeSending) {
    struct Row {
        std::string address;
        std::string model;
        std::string message;
    };
    const std::vector<Row> rows = {
        {server.url("/v1"), "", "Elegí un modelo en Ajustes."},
        {"", "", "Elegí un modelo en Ajustes."},
        {"", "m", "La dirección del servidor no es válida."},
        {"127.0.0.1:11434/v1", "m", "La dirección del servidor no es válida."},
        {"http://local host/v1", "m", "La dirección del servidor no es válida."},
        {"ftp://127.0.0.1/v1", "m", "La dirección del servidor no es válida."},
        {"http:///v1", "m", "La dirección del servidor no es válida."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.address + " " + row.model);
        const OpenAICompatibleBackend backend(row.address, row.model, "", "Local", 0.3, 5, waits.wait());
        const TranslationError error = translationErrorOf([&] { backend.complete("s", "p", {}); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_TRUE(error.fatal());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(OpenAICompatibleBackendTest, ListsModelsInCodePointOrder) {
    server.script(
        {{200, R"({"object":"list","data":[{"id":"beta","owned_by":"x"},{"id":"Zeta"},{"id":"alpha"},)"
               R"({"id":"Alpha"},{"id":"alpha"}]})"}});
    EXPECT_EQ(OpenAICompatibleBackend::listModels(server.url("/v1/ "), "sk-test"),
              (std::vector<std::string>{"Alpha", "Zeta", "alpha", "alpha", "beta"}));
    const Received request = server.received().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/models");
    EXPECT_EQ(request.header("Authorization"), "Bearer sk-test");
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_TRUE(request.body.empty());

    server.script({{200, R"({"data":null})"}});
    EXPECT_TRUE(OpenAICompatibleBackend::listModels(server.url("/v1"), "").empty());
    EXPECT_FALSE(server.received().back().header("Authorization"));
}

TEST_F(OpenAICompatibleBackendTest, EveryListingFailureIsFatal) {
    const std::string address = server.url("/v1");
    const std::string unreachable = OpenAICompatibleBackend::unreachable(address);
    struct Row {
        Answer answer;
        std::string message;
    };
    const std::vector<Row> rows = {
        {{401, R"({"error":"no"})"}, "El servidor respondió con un error al listar modelos."},
        {{404, ""}, "El servidor respondió con un error al listar modelos."},
        {{500, ""}, "El servidor respondió con un error al listar modelos."},
        {{200, "no json"}, unreachable},
        {{200, R"({"data":[{"name":"x"}]})"}, unreachable},
        {{200, R"({"data":[{"id":3}]})"}, unreachable},
        {{200, R"({"data":{}})"}, unreachable},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer.body);
        server.script({row.answer});
        const TranslationError error =
            translationErrorOf([&] { OpenAICompatibleBackend::listModels(address, ""); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_TRUE(error.fatal());
    }
    EXPECT_EQ(
        translationErrorOf([] { OpenAICompatibleBackend::listModels("no es una dirección", ""); }).message(),
        "La dirección del servidor no es válida.");
    server.stop();
    const TranslationError stopped =
        translationErrorOf([&] { OpenAICompatibleBackend::listModels(address, ""); });
    EXPECT_EQ(stopped.message(), "No pude conectarme a " + address + ". ¿Está corriendo el servidor local?");
    EXPECT_TRUE(stopped.fatal());
}

TEST_F(OpenAICompatibleBackendTest, AStopEndsAListingAsCancellation) {
    server.script({{200, R"({"data":[]})", "application/json", true}});
    std::stop_source stop;
    auto listing = std::async(std::launch::async, [&] {
        return OpenAICompatibleBackend::listModels(server.url("/v1"), "", stop.get_token());
    });
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    ASSERT_EQ(listing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_THROW(listing.get(), CancellationError);
}

} // namespace
