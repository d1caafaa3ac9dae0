#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Translate/Engines/ModelDiscovery.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace TalvoKit;
using namespace TalvoKit::Testing;

namespace {

using Testing::translationErrorOf;

TEST(ModelDiscovery, ProvidersWithoutAListingAnswerAtOnceWithoutARequest) {
    ScriptedServer server;
    for (const Provider* provider : {&Provider::claudeCLI(), &Provider::echo()})
        EXPECT_TRUE(ModelDiscovery::list(*provider, "k", server.url("/v1")).empty());
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST(ModelDiscovery, ListsAnthropicIdentifiersSortedWithNothingFilteredOut) {
    ScriptedServer server;
    server.script({{200, R"({"data":[
        {"type":"model","id":"claude-sonnet-5","display_name":"Claude Sonnet 5"},
        {"type":"model","id":"claude-haiku-4-5","display_name":"Claude Haiku 4.5"},
        {"type":"model","id":"Claude-Legacy"},
        {"type":"model","id":"claude-haiku-4-5","display_name":null}
    ],"has_more":true,"first_id":"x"})"}});
    EXPECT_EQ(ModelDiscovery::list(Provider::claude(), "sk-ant-key", server.url("/v1/")),
              (std::vector<std::string>{"Claude-Legacy", "claude-haiku-4-5", "claude-haiku-4-5",
                                        "claude-sonnet-5"}));
    const Received request = server.received().at(0);
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.target, "/v1/models?limit=100");
    EXPECT_EQ(request.header("x-api-key"), "sk-ant-key");
    EXPECT_EQ(request.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(request.header("Content-Type"));
    EXPECT_EQ(server.requestCount(), 1u);
}

TEST(ModelDiscovery, AnthropicListingFailures) {
    ScriptedServer server;
    const std::string address = server.url("/v1");
    EXPECT_EQ(translationErrorOf([&] { ModelDiscovery::list(Provider::claude(), "", address); }).message(),
              "Cargá primero la API key de Anthropic.");
    EXPECT_EQ(translationErrorOf([&] {
                  ModelDiscovery::list(Provider::claude(), "k", "api.anthropic.com");
              }).message(),
              "La dirección de Anthropic no es válida.");
    EXPECT_EQ(server.requestCount(), 0u);

    const std::string rejection =
        R"({"type":"error","error":{"type":"authentication_error","message":"invalid x-api-key"},"padding":")" +
        std::string(300, 'p') + "\"}";
    server.script({{401, rejection}});
    const TranslationError error =
        translationErrorOf([&] { ModelDiscovery::list(Provider::claude(), "k", address); });
    EXPECT_EQ(error.message(), "Anthropic no devolvió los modelos (401): " + rejection.substr(0, 200));
    EXPECT_TRUE(error.fatal());

    for (const std::string body :
         {"no json", R"({"data":[{"display_name":"x"}]})", R"({"data":[{"id":1}]})"}) {
        SCOPED_TRACE(body);
        server.script({{200, body}});
        EXPECT_THROW(ModelDiscovery::list(Provider::claude(), "k", address), nlohmann::json::exception);
    }
    server.stop();
    EXPECT_THROW(ModelDiscovery::list(Provider::claude(), "k", address), HttpError);
}

TEST(ModelDiscovery, DispatchesToTheEnginesListings) {
    ScriptedServer server;
    server.script({{200, R"({"data":[{"id":"b"},{"id":"a"}]})"}});
    EXPECT_EQ(ModelDiscovery::list(Provider::local(), "", server.url("/v1")),
              (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(server.received().back().target, "/v1/models");

    server.script(
        {{200, R"({"models":[{"name":"models/g","supportedGenerationMethods":["generateContent"]}]})"}});
    EXPECT_EQ(ModelDiscovery::list(Provider::gemini(), "k", server.url("/v1beta")),
              (std::vector<std::string>{"g"}));
    EXPECT_EQ(server.received().back().target, "/v1beta/models?pageSize=200");

    server.stop();
    EXPECT_EQ(translationErrorOf([&] {
                  ModelDiscovery::list(Provider::openAI(), "", server.url("/v1"));
              }).message(),
              OpenAICompatibleBackend::unreachable(server.url("/v1")));
}

} // namespace
