#include "Support/ConcurrentCalls.h"
#include "Support/EngineAnswers.h"
#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <unordered_set>

using namespace TalvoKit;
using namespace TalvoKit::Testing;
using Json = nlohmann::json;
using Effort = AnthropicBackend::Effort;

namespace {

std::string textAnswer(const std::string& text) {
    return Json{{"content", Json::array({{{"type", "text"}, {"text", text}}})}, {"stop_reason", "end_turn"}}
        .dump();
}

class AnthropicBackendTest : public ::testing::Test {
protected:
    AnthropicBackend engine(const std::string& key = "sk-ant-test") const {
        return AnthropicBackend(key, "claude-test", Effort::high, 16000, 10, server.url("/v1/"),
                                waits.wait());
    }

    ScriptedServer server;
    WaitLog waits;
};

TEST_F(AnthropicBackendTest, SendsTheMessagesRequestWithItsHeadersAndBody) {
    server.script({{200, textAnswer("Hola")}});
    EXPECT_EQ(engine().complete("Sistema", "Texto", {}), "Hola");

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 1u);
    const Received& request = requests[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1/messages");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-test");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.header("Authorization"));
    const Json expected = {
        {"model", "claude-test"},
        {"max_tokens", 16000},
        {"system", "Sistema"},
        {"output_config", {{"effort", "high"}}},
        {"messages", Json::array({{{"role", "user"}, {"content", "Texto"}}})},
    };
    EXPECT_EQ(Json::parse(request.body), expected);
    EXPECT_TRUE(Json::parse(request.body)["max_tokens"].is_number_integer());
}

TEST_F(AnthropicBackendTest, ASystemTextLongEnoughForTheModelsCacheIsSentAsACacheableBlock) {
    // claude-test caches from 1024 tokens, about 3584 characters; the models of the newest
    // generation only from 4096.
    EXPECT_EQ(AnthropicBackend::cacheMinimumTokens("claude-test"), 1024U);
    EXPECT_EQ(AnthropicBackend::cacheMinimumTokens("claude-haiku-4-5-20251001"), 4096U);
    const std::string shortSystem(3500, 's');
    const std::string longSystem(3600, 's');
    server.script({{200, textAnswer("Hola")}});
    engine().complete(shortSystem, "Texto", {});
    engine().complete(longSystem, "Texto", {});

    const auto requests = server.received();
    ASSERT_EQ(requests.size(), 2U);
    EXPECT_EQ(Json::parse(requests[0].body).at("system"), shortSystem)
        << "too short to cache: a plain string";
    EXPECT_EQ(
        Json::parse(requests[1].body).at("system"),
        Json::array({{{"type", "text"}, {"text", longSystem}, {"cache_control", {{"type", "ephemeral"}}}}}));
}

TEST_F(AnthropicBackendTest, MapsEveryStatusToItsMessageFlagAndAttemptCount) {
    const std::string longText(400, 'x');
    struct Row {
        int status;
        std::string body;
        std::string message;
        bool fatal;
        std::size_t attempts;
    };
    const std::vector<Row> rows = {
        {400, R"({"error":{"type":"invalid_request_error","message":"max_tokens: too large"}})",
         "Pedido inválido (400): max_tokens: too large", true, 1},
        {400, R"({"error":{"type":"invalid_request_error"}})",
         R"(Pedido inválido (400): {"error":{"type":"invalid_request_error"}})", true, 1},
        {400, R"({"error":{"message":""}})", "Pedido inválido (400): ", true, 1},
        {401, R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})",
         "La API key fue rechazada (401): invalid x-api-key", true, 1},
        {403, R"({"error":{"message":"forbidden"}})", "La API key fue rechazada (403): forbidden", true, 1},
        {404, R"({"error":{"message":"model: claude-test"}})",
         "Modelo no encontrado (404): model: claude-test", true, 1},
        {429, longText, "El servicio está saturado (429): " + longText.substr(0, 300), false, 4},
        {500, "boom", "El servicio está saturado (500): boom", false, 4},
        {502, "", "El servicio está saturado (502): ", false, 4},
        {503, "busy", "El servicio está saturado (503): busy", false, 4},
        {529, R"({"error":{"type":"overloaded_error","message":"Overloaded"}})",
         "El servicio está saturado (529): Overloaded", false, 4},
        {418, "teapot", "Error 418: teapot", false, 4},
        {302, "moved", "Error 302: moved", false, 4},
        // A message of the wrong type makes the error body undecodable: the raw body is shown.
        {501, R"({"error":{"message":7}})", R"(Error 501: {"error":{"message":7}})", false, 4},
        {504, R"({"error":{"type":1,"message":"late"}})",
         R"(Error 504: {"error":{"type":1,"message":"late"}})", false, 4},
        {400,
         "\xff"
         "bad",
         "Pedido inválido (400): \xEF\xBF\xBD"
         "bad",
         true, 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
        WaitLog log;
        server.script({{row.status, row.body, "text/plain"}});
        const std::size_t before = server.requestCount();
        const AnthropicBackend backend("k", "claude-test", Effort::low, 100, 10, server.url("/v1"),
                                       log.wait());
        const TranslationError error = translationErrorOf([&] { backend.complete("s", "p", {}); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_EQ(error.fatal(), row.fatal);
        EXPECT_EQ(server.requestCount() - before, row.attempts);
        EXPECT_EQ(*log.seconds, (row.fatal ? std::vector<long long>{} : std::vector<long long>{1, 2, 4}));
    }
}

TEST_F(AnthropicBackendTest, ReadsTheAnswerFromTheTextBlocks) {
    const std::vector<EngineAnswers::Case> rows = {
        {R"({"content":[{"type":"text","text":"Uno"},{"type":"tool_use","id":"x"},{"type":"text","text":"Dos"}]})",
         "UnoDos", ""},
        {R"({"content":[{"type":"text","text":"\n\nHola\n"}],"usage":{"input_tokens":3,"output_tokens":4}})",
         "\n\nHola\n", ""},
        {R"({"content":[{"type":"text"},{"type":"text","text":"Solo"}],"stop_reason":"max_tokens"})", "Solo",
         ""},
        {R"({"content":[{"type":"text","text":"ok"}],"stop_reason":null,"usage":null,"extra":{"a":1}})", "ok",
         ""},
        {R"({"content":[{"type":"text","text":" \n\t "}]})", std::nullopt,
         "La API devolvió una respuesta vacía."},
        {R"({"stop_reason":"end_turn"})", std::nullopt, "La API devolvió una respuesta vacía."},
        {R"({"content":[{"type":"thinking","text":"hmm"}]})", std::nullopt,
         "La API devolvió una respuesta vacía."},
        {R"({"content":[{"type":"text","text":"No puedo ayudar con eso."}],"stop_reason":"refusal"})",
         std::nullopt,
         "El modelo declinó traducir este fragmento («No puedo ayudar con eso.»). Probá con otro modelo."},
        {R"({"content":[],"stop_reason":"refusal"})", std::nullopt,
         "El modelo declinó traducir este fragmento. Probá con otro modelo."},
    };
    EngineAnswers::expectAnswers(
        server, [&] { return engine().complete("s", "p", {}); }, rows, 4);
}

TEST_F(AnthropicBackendTest, ASuccessBodyWithAListedKeyOfTheWrongTypeIsUndecodableAndRetried) {
    const std::vector<std::string> bodies = {
        "[]",
        R"({"content":"Hola"})",
        R"({"content":[{"text":"Hola"}]})",
        R"({"content":[{"type":1,"text":"Hola"}]})",
        R"({"content":[{"type":"text","text":5}]})",
        R"({"content":["Hola"]})",
        R"({"content":[{"type":"text","text":"Hola"}],"stop_reason":false})",
    };
    EngineAnswers::expectUndecodable(
        server, [&] { return engine().complete("s", "p", {}); }, bodies, 4);
}

TEST_F(AnthropicBackendTest, AnEmptyKeyFailsBeforeSendingAndABlankKeyIsSent) {
    const TranslationError missing = translationErrorOf([&] { engine("").complete("s", "p", {}); });
    EXPECT_EQ(missing.message(), PlatformWords::missingAnthropicKey());
    EXPECT_TRUE(missing.fatal());
    EXPECT_EQ(server.requestCount(), 0u);

    server.script({{401, R"({"error":{"type":"authentication_error","message":"invalid x-api-key"}})"}});
    const TranslationError rejected = translationErrorOf([&] { engine("   ").complete("s", "p", {}); });
    EXPECT_EQ(rejected.message(), "La API key fue rechazada (401): invalid x-api-key");
    EXPECT_TRUE(rejected.fatal());
    // Sent: the server answered. (HTTP itself drops blanks around a header value.)
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST_F(AnthropicBackendTest, TextThatCannotBeSerializedFailsBeforeSending) {
    EXPECT_THROW(engine().complete("s", "no es UTF-8: \xff", {}), nlohmann::json::type_error);
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(AnthropicBackendTest, ATransportFailureIsRetriedAndPassedOnAsTheClientsError) {
    const std::string address = server.url("/v1");
    server.stop();
    const AnthropicBackend backend("k", "m", Effort::medium, 100, 5, address, waits.wait());
    EXPECT_THROW(backend.complete("s", "p", {}), HttpError);
    EXPECT_EQ(*waits.seconds, (std::vector<long long>{1, 2, 4}));
}

TEST(AnthropicBackendCatalog, EffortLevelsAndModelsAreListedInOrder) {
    std::vector<std::string> raws;
    std::vector<std::string> labels;
    for (const auto effort : AnthropicBackend::allEfforts) {
        raws.emplace_back(rawValue(effort));
        labels.emplace_back(label(effort));
        EXPECT_EQ(effortFromRaw(rawValue(effort)), effort);
        EXPECT_EQ(Json(effort), Json(rawValue(effort)));
    }
    EXPECT_EQ(raws, (std::vector<std::string>{"low", "medium", "high", "xhigh", "max"}));
    EXPECT_EQ(labels, (std::vector<std::string>{"Bajo (rápido y económico)", "Medio", "Alto", "Muy alto",
                                                "Máximo (más lento y caro)"}));
    EXPECT_FALSE(effortFromRaw("High"));
    EXPECT_FALSE(effortFromRaw(""));

    std::vector<std::string> ids;
    for (const auto& model : AnthropicBackend::models())
        ids.push_back(model.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"claude-opus-5", "claude-sonnet-5", "claude-haiku-4-5",
                                             "claude-opus-4-8", "claude-fable-5"}));
    EXPECT_EQ(AnthropicBackend::models()[2].name, "Claude Haiku 4.5");
    EXPECT_EQ(AnthropicBackend::models()[1].note, "Equilibrado. Buena opción para películas largas.");
    EXPECT_EQ(AnthropicBackend::defaultModel, "claude-opus-5");
    const std::unordered_set<AnthropicBackend::Model> unique(AnthropicBackend::models().begin(),
                                                             AnthropicBackend::models().end());
    EXPECT_EQ(unique.size(), 5u);
    EXPECT_EQ(AnthropicBackend("k", "m", Effort::low, 1, 1).label(), "API de Anthropic");
}

} // namespace
