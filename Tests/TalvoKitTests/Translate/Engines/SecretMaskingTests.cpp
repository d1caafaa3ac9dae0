/*
 * Checks that an API key doesn't come back to the user in error messages or in answers.
 * SecretMasking replaces long enough pieces of the key with ***, and its guarded() runs a call and
 * masks the text of the errors that leave it. The first tests try these functions directly. The
 * last one lets the three HTTP engines send the key to a local server that echoes it in many
 * forms, and then searches what translation, the start-up check and the model list give back.
 */
#include "Support/ScriptedServer.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/ModelDiscovery.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/Engines/SecretMasking.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace TalvoKit;

namespace {

constexpr const char* key = "sk-secret-0123456789abcdef";

/// Whether the text holds any 8-byte piece of the key: what masking must leave none of.
bool showsAPieceOfTheKey(const std::string& text) {
    const std::string secret = key;
    // A longer leaked piece contains an 8-byte one, so windows of 8 are enough: for the 26 bytes
    // of the key, `at` runs from 0 to 18. Adding 8 on the left avoids an unsigned subtraction that
    // would wrap for a short key.
    for (std::size_t at = 0; at + 8 <= secret.size(); ++at)
        if (text.find(secret.substr(at, 8)) != std::string::npos)
            return true;
    return false;
}

TEST(SecretMasking, MasksLongSecretsAndCutsDetailsByCharacters) {
    EXPECT_EQ(SecretMasking::masked("key sk-12345678 and sk-12345678.", "sk-12345678"), "key *** and ***.");
    // Any run of 8 or more bytes of the key: a quoted prefix, the tail, the key twice in a row.
    EXPECT_EQ(SecretMasking::masked("Invalid key: sk-secret-012...", key), "Invalid key: ***...");
    EXPECT_EQ(SecretMasking::masked("ends in 456789abcdef", key), "ends in ***");
    // Two keys in a row form one unbroken run, so they become a single ***.
    EXPECT_EQ(SecretMasking::masked(std::string(key) + key, key), "***");
    EXPECT_EQ(SecretMasking::masked("sk-secre is short", key), "*** is short") << "8 bytes already count";
    EXPECT_EQ(SecretMasking::masked("sk-secr and 0123456", key), "sk-secr and 0123456") << "7 do not";
    // Secrets below 8 bytes are left alone; masking "k" would spoil ordinary words such as "key".
    EXPECT_EQ(SecretMasking::masked("a key", "k"), "a key");
    // The limit counts characters, not bytes: "ñandú" is 5 characters in 7 bytes, so the invalid
    // byte after it is cut off. In the next line that byte is the third character, within the
    // limit, and becomes U+FFFD.
    EXPECT_EQ(SecretMasking::detail("ñandú\xff", 5, ""), "ñandú");
    EXPECT_EQ(SecretMasking::detail("ab\xff", 3, ""), "ab\xEF\xBF\xBD");
}

TEST(SecretMasking, AGuardedErrorKeepsItsKindAndLosesTheKey) {
    // `auto` keeps the static type of the argument, and `throw error` throws that type, so
    // guarded() meets the real class of each error.
    const auto guardedThrow = [](auto error) { SecretMasking::guarded(key, [&] { throw error; }); };
    try {
        guardedThrow(TranslationError(std::string("fatal ") + key, true));
        // Reached only if nothing was thrown. An error of another type isn't caught here and fails
        // the test as an uncaught exception.
        ADD_FAILURE();
    } catch (const TranslationError& error) {
        EXPECT_EQ(std::string(error.what()), "fatal ***");
        EXPECT_TRUE(error.fatal());
    }
    try {
        guardedThrow(HttpError(7, std::string("to ") + key));
        ADD_FAILURE();
    } catch (const HttpError& error) {
        EXPECT_EQ(std::string(error.what()), "to ***");
        EXPECT_EQ(error.curlCode(), 7);
    }
    try {
        // A general exception that holds the key comes out as a non-fatal TranslationError with
        // the masked text, unlike the two kinds above, which keep their type.
        guardedThrow(std::runtime_error(std::string("parse error near ") + key));
        ADD_FAILURE();
    } catch (const TranslationError& error) {
        EXPECT_EQ(std::string(error.what()), "parse error near ***");
        EXPECT_FALSE(error.fatal());
    }
    EXPECT_THROW(guardedThrow(std::runtime_error("nothing secret")), std::runtime_error);
    // Cancellation has to keep its type, because callers tell a stop from a failure by it.
    EXPECT_THROW(guardedThrow(CancellationError()), CancellationError);
}

/// The key the request carried, in whichever header its engine sends it.
std::string keyOf(const Testing::Received& request) {
    for (const char* header : {"x-api-key", "x-goog-api-key"})
        if (const auto value = request.header(header))
            return *value;
    // Without the two special headers the key is taken from Authorization. "Bearer " has 7
    // characters, hence substr(7); with no header at all the result is empty.
    const std::string bearer = request.header("Authorization").value_or("");
    return bearer.starts_with("Bearer ") ? bearer.substr(7) : bearer;
}

struct Engine {
    std::string name;
    // Needed beside `make` because ModelDiscovery::list takes a provider and not a backend.
    Provider provider;
    std::function<std::shared_ptr<TranslationBackend>(const std::string& baseURL)> make;
};

TEST(SecretMasking, NoEngineShowsAKeyThatTheServerEchoes) {
    // The 429 and 500 answers lead to retries; without this the test would sleep through their
    // pauses. The lambdas below hold it by reference, so it must be declared before them.
    const Retry::Wait noWait = [](std::chrono::seconds, std::stop_token) {};
    const std::vector<Engine> engines = {
        {"Anthropic", Provider::claude(),
         [&](const std::string& url) {
             return std::make_shared<AnthropicBackend>(key, "m", AnthropicBackend::Effort::low, 100, 10, url,
                                                       noWait);
         }},
        {"OpenAI", Provider::openAI(),
         [&](const std::string& url) {
             return std::make_shared<OpenAICompatibleBackend>(url, "m", key, "OpenAI", 0.2, 10, noWait);
         }},
        {"Gemini", Provider::gemini(),
         [&](const std::string& url) {
             return std::make_shared<GeminiBackend>(key, "m", url, 0.2, 100, 10, noWait);
         }},
    };
    // Every way a service can put the key it was sent into what we show.
    struct Echo {
        std::string name;
        int status;
        // Builds the body from the key that the server received.
        std::function<std::string(const std::string&)> body;
    };
    const std::vector<Echo> echoes = {
        {"error message", 400,
         [](const std::string& k) { return R"({"error":{"message":"bad )" + k + "\"}}"; }},
        {"rejected key", 401,
         [](const std::string& k) { return R"({"error":{"message":"key )" + k + "\"}}"; }},
        {"unknown model", 404, [](const std::string& k) { return "no model for " + k; }},
        {"busy", 429, [](const std::string& k) { return "slow down, " + k; }},
        {"server error", 500, [](const std::string& k) { return "<html>" + k + "</html>"; }},
        {"odd status", 418, [](const std::string& k) { return k; }},
        {"quoted prefix", 401,
         [](const std::string& k) {
             // The first 13 bytes are "sk-secret-012", a shortened key that is still long enough
             // to be masked.
             return R"({"error":{"message":"Incorrect API key: )" + k.substr(0, 13) + "\"}}";
         }},
        {"broken answer", 200, [](const std::string& k) { return "{\"choices\": " + k; }},
        {"answer that is the key", 200,
         [](const std::string& k) {
             // One body holds all three answer shapes: `content` for Anthropic, `choices` for
             // OpenAI and `candidates` for Gemini. The key arrives here as a successful
             // translation, so answers are tested as well as errors.
             return R"({"content":[{"type":"text","text":")" + k +
                    R"("}],"choices":[{"message":{"content":")" + k +
                    R"("}}],"candidates":[{"content":{"parts":[{"text":")" + k + R"("}]}}]})";
         }},
    };
    for (const auto& engine : engines) {
        for (const auto& echo : echoes) {
            Testing::ScriptedServer server;
            server.answerWith([&](const Testing::Received& request) -> Testing::Answer {
                return {echo.status, echo.body(keyOf(request))};
            });
            const auto backend = engine.make(server.url("/v1"));
            const std::string context = engine.name + ", " + echo.name;
            const std::vector<std::pair<std::string, std::function<void()>>> paths = {
                {"translation",
                 [&] {
                     const std::string answer = backend->complete("system", "prompt", {});
                     EXPECT_FALSE(showsAPieceOfTheKey(answer)) << context << ": " << answer;
                 }},
                {"start-up check", [&] { backend->preflight({}); }},
                {"model list", [&] { ModelDiscovery::list(engine.provider, key, server.url("/v1"), {}); }},
            };
            for (const auto& [path, call] : paths) {
                // A path may succeed or throw, depending on the echo; if it throws, the message
                // must be free of the key.
                try {
                    call();
                } catch (const std::exception& error) {
                    EXPECT_FALSE(showsAPieceOfTheKey(error.what()))
                        << context << ", " << path << ": " << error.what();
                }
            }
            // Guards front() below.
            ASSERT_GT(server.requestCount(), 0U) << context;
            // Had the engine sent no key, the server would have echoed nothing and the checks
            // above would have passed without proving anything.
            EXPECT_EQ(keyOf(server.received().front()), key) << context << ": the key was sent";
        }
    }
}

} // namespace
