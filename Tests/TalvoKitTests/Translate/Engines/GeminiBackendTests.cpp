#include "Support/ConcurrentCalls.h"
#include "Support/EngineAnswers.h"
#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace TalvoKit;
using namespace TalvoKit::Testing;
using Json = nlohmann::json;

namespace {

std::string candidateAnswer(const std::string& text, const std::string& finishReason = "STOP") {
    return Json{{"candidates",
                 Json::array({{{"content", {{"role", "model"}, {"parts", Json::array({{{"text", text}}})}}},
                               {"finishReason", finishReason}}})}}
        .dump();
}

using Testing::translationErrorOf;

class GeminiBackendTest : public ::testing::Test {
protected:
    GeminiBackend engine(const std::string& model = "gemini-test") const {
        return GeminiBackend("AIza-test-key", model, server.url("/v1beta/"), 0.3, 16000, 10, waits.wait());
    }

    ScriptedServer server;
    WaitLog waits;
};

TEST_F(GeminiBackendTest, PostsTheGenerationRequestWithTheKeyInAHeader) {
    server.script({{200, candidateAnswer("Hola")}});
    EXPECT_EQ(engine().complete("Sistema", "Texto", {}), "Hola");

    const Received request = server.received().at(0);
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/v1beta/models/gemini-test:generateContent");
    EXPECT_EQ(request.header("Content-Type"), "application/json");
    EXPECT_EQ(request.header("x-goog-api-key"), "AIza-test-key");
    EXPECT_FALSE(request.header("Authorization"));
    Json safety = Json::array();
    for (const char* category : {"HARM_CATEGORY_HARASSMENT", "HARM_CATEGORY_HATE_SPEECH",
                                 "HARM_CATEGORY_SEXUALLY_EXPLICIT", "HARM_CATEGORY_DANGEROUS_CONTENT"})
        safety.push_back({{"category", category}, {"threshold", "BLOCK_NONE"}});
    const Json expected = {
        {"systemInstruction", {{"parts", Json::array({{{"text", "Sistema"}}})}}},
        {"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", "Texto"}}})}}})},
        {"generationConfig", {{"temperature", 0.3}, {"maxOutputTokens", 16000}}},
        {"safetySettings", safety},
    };
    EXPECT_EQ(Json::parse(request.body), expected);
}

TEST_F(GeminiBackendTest, AModelCannotReachOutOfItsPathSegment) {
    server.script({{200, candidateAnswer("Hola")}});
    engine("../x?key=1#y").complete("s", "p", {});
    EXPECT_EQ(server.received().at(0).target, "/v1beta/models/..%2Fx%3Fkey%3D1%23y:generateContent");
}

TEST_F(GeminiBackendTest, MapsEveryStatusToItsMessageFlagAndAttemptCount) {
    const std::string longText(320, 'z');
    const auto serviceError = [](int code, const std::string& message) {
        return Json{{"error", {{"code", code}, {"message", message}, {"status", "X"}}}}.dump();
    };
    struct Row {
        int status;
        std::string body;
        std::string message;
        bool fatal;
    };
    const std::vector<Row> rows = {
        {400, serviceError(400, "API Key not valid. Please pass a valid API key."),
         "La API key de Gemini fue rechazada: API Key not valid. Please pass a valid API key.", true},
        {400, serviceError(400, "Invalid JSON payload"),
         "Gemini rechazó el pedido (400): Invalid JSON payload", true},
        {404, serviceError(404, "models/x is not found"),
         "Gemini rechazó el pedido (404): models/x is not found", true},
        {401, "denied", "La API key de Gemini no tiene permiso (401): denied", true},
        {403, serviceError(403, "Permission denied"),
         "La API key de Gemini no tiene permiso (403): Permission denied", true},
        {429, serviceError(429, "Resource exhausted"), "Gemini está saturado (429): Resource exhausted",
         false},
        {500, longText, "Gemini está saturado (500): " + longText.substr(0, 300), false},
        {503, "", "Gemini está saturado (503): ", false},
        {502, "bad gateway", "Error 502 de Gemini: bad gateway", false},
        // A code of the wrong type makes the error body undecodable: the raw body is shown.
        {504, R"({"error":{"code":"504","message":"late"}})",
         R"(Error 504 de Gemini: {"error":{"code":"504","message":"late"}})", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.body);
        WaitLog log;
        server.script({{row.status, row.body}});
        const std::size_t before = server.requestCount();
        const GeminiBackend backend("AIza-test-key", "m", server.url("/v1beta"), 0.3, 100, 10, log.wait());
        const TranslationError error = translationErrorOf([&] { backend.complete("s", "p", {}); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_EQ(error.fatal(), row.fatal);
        EXPECT_EQ(server.requestCount() - before, row.fatal ? 1u : 4u);
        EXPECT_EQ(*log.seconds, (row.fatal ? std::vector<long long>{} : std::vector<long long>{1, 2, 4}));
    }
}

TEST_F(GeminiBackendTest, ReadsTheFirstCandidateAndReportsBlocksAndCuts) {
    const std::vector<EngineAnswers::Case> rows = {
        {R"({"candidates":[{"content":{"parts":[{"text":"Uno"},{"inlineData":{}},{"text":"Dos"}]},"finishReason":"STOP"}]})",
         "UnoDos", ""},
        {candidateAnswer("cortada", "MAX_TOKENS"), "cortada", ""},
        {R"({"candidates":[{"content":{"parts":[{"text":"\nsin motivo"}]}},{"finishReason":"SAFETY"}]})",
         "\nsin motivo", ""},
        {candidateAnswer("x", "SAFETY"), std::nullopt, "Gemini cortó la respuesta (SAFETY)."},
        {candidateAnswer("x", "RECITATION"), std::nullopt, "Gemini cortó la respuesta (RECITATION)."},
        {R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"},)" + candidateAnswer("x").substr(1),
         std::nullopt, "Gemini bloqueó este fragmento (PROHIBITED_CONTENT). Probá con otro modelo o motor."},
        {R"({"promptFeedback":{}})", std::nullopt, "Gemini no devolvió ninguna respuesta."},
        {R"({"candidates":[]})", std::nullopt, "Gemini no devolvió ninguna respuesta."},
        {R"({"candidates":[{"finishReason":"STOP"}]})", std::nullopt, "Gemini devolvió una respuesta vacía."},
        {candidateAnswer(" \n "), std::nullopt, "Gemini devolvió una respuesta vacía."},
    };
    EngineAnswers::expectAnswers(
        server, [&] { return engine().complete("s", "p", {}); }, rows, 4);
}

TEST_F(GeminiBackendTest, ASuccessBodyWithAListedKeyOfTheWrongTypeIsUndecodableAndRetried) {
    EngineAnswers::expectUndecodable(
        server, [&] { return engine().complete("s", "p", {}); },
        {"[]", R"({"candidates":{}})", R"({"candidates":[{"content":[]}]})",
         R"({"candidates":[{"content":{"parts":{}}}]})",
         R"({"candidates":[{"content":{"parts":[{"text":1}]}}]})",
         R"({"candidates":[{"content":{"parts":[{"text":"a"}]},"finishReason":0}]})",
         R"({"candidates":[{"content":{"parts":[{"text":"a"}]}}],"promptFeedback":{"blockReason":true}})",
         R"({"candidates":[{"content":{"parts":[{"text":"a"}]}}],"promptFeedback":"none"})"},
        4);
}

TEST_F(GeminiBackendTest, ChecksKeyModelAndAddressBeforeSending) {
    struct Row {
        std::string key;
        std::string model;
        std::string address;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"", "m", server.url("/v1beta"),
         "Falta la API key de Gemini. Sacala de " + Provider::gemini().keySource + " y cargala en Ajustes."},
        {"k", "", server.url("/v1beta"), "Elegí un modelo de Gemini en Ajustes."},
        {"k", "m", "", "La dirección de Gemini no es válida."},
        {"k", "m", "generativelanguage.googleapis.com/v1beta", "La dirección de Gemini no es válida."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.message);
        const GeminiBackend backend(row.key, row.model, row.address, 0.3, 100, 5, waits.wait());
        const TranslationError error = translationErrorOf([&] { backend.complete("s", "p", {}); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_TRUE(error.fatal());
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(GeminiBackendTest, ATransportFailureIsRetriedAndPassedOnAsTheClientsError) {
    const std::string address = server.url("/v1beta");
    server.stop();
    const GeminiBackend backend("k", "m", address, 0.3, 100, 5, waits.wait());
    EXPECT_THROW(backend.complete("s", "p", {}), HttpError);
    EXPECT_EQ(*waits.seconds, (std::vector<long long>{1, 2, 4}));
}

TEST_F(GeminiBackendTest, ListsTheGeneratingModelsWithoutPrefixInCodePointOrder) {
    server.script({{200, R"({"models":[
        {"name":"models/gemini-pro","supportedGenerationMethods":["generateContent","countTokens"]},
        {"name":"models/embedding-001","supportedGenerationMethods":["embedContent"]},
        {"name":"models/aqa"},
        {"name":"models/Gemini-Flash","supportedGenerationMethods":["generateContent"],"displayName":"F"},
        {"name":"models/gemini-2.5-flash","supportedGenerationMethods":["createCachedContent","generateContent"]}
    ],"nextPageToken":"abc"})"}});
    EXPECT_EQ(GeminiBackend::listModels("AIza-test-key", server.url("/v1beta/")),
              (std::vector<std::string>{"Gemini-Flash", "gemini-2.5-flash", "gemini-pro"}));
    const Received request = server.received().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1beta/models?pageSize=200");
    EXPECT_EQ(request.header("x-goog-api-key"), "AIza-test-key");
    EXPECT_TRUE(request.body.empty());
    EXPECT_EQ(server.requestCount(), 1u);

    server.script({{200, "{}"}});
    EXPECT_TRUE(GeminiBackend::listModels("k", server.url("/v1beta")).empty());
}

TEST_F(GeminiBackendTest, ListingFailures) {
    const std::string address = server.url("/v1beta");
    struct Row {
        Answer answer;
        std::string message;
    };
    const std::vector<Row> rows = {
        {{400, R"({"error":{"code":400,"message":"API key not valid.","status":"INVALID_ARGUMENT"}})"},
         "Gemini no devolvió los modelos: API key not valid."},
        {{403, "<html>forbidden</html>", "text/html"},
         "Gemini no devolvió los modelos: no pude leer la lista"},
        {{500, R"({"error":{"code":500}})"}, "Gemini no devolvió los modelos: no pude leer la lista"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.answer.body);
        server.script({row.answer});
        const TranslationError error = translationErrorOf([&] { GeminiBackend::listModels("k", address); });
        EXPECT_EQ(error.message(), row.message);
        EXPECT_TRUE(error.fatal());
    }

    const std::size_t before = server.requestCount();
    EXPECT_EQ(translationErrorOf([&] { GeminiBackend::listModels("", address); }).message(),
              "Cargá primero la API key de Gemini.");
    EXPECT_EQ(translationErrorOf([&] { GeminiBackend::listModels("k", "nada"); }).message(),
              "La dirección de Gemini no es válida.");
    EXPECT_EQ(server.requestCount(), before);

    for (const std::string body :
         {"no json", R"({"models":[{"supportedGenerationMethods":["generateContent"]}]})",
          R"({"models":[{"name":"models/x","supportedGenerationMethods":[1]}]})"}) {
        SCOPED_TRACE(body);
        server.script({{200, body}});
        EXPECT_THROW(GeminiBackend::listModels("k", address), nlohmann::json::exception);
    }
    server.stop();
    EXPECT_THROW(GeminiBackend::listModels("k", address), HttpError);
}

} // namespace
