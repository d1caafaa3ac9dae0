/*
 * Runs one set of tests against three translation backends, each talking to a local scripted HTTP
 * server. A table row per engine holds what differs between them: how to build it, what its
 * success bodies look like, and where its requests carry the prompt and the settings. A test
 * scripts the server, builds an engine from its row, makes a call, then checks the reply or error
 * and often the number of requests that arrived. The script has to be in place before the call.
 * Pauses between attempts go through an injected wait function, so retries can be checked by what
 * was recorded.
 */
#include "Support/ConcurrentCalls.h"
#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Translator.h"

#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <nlohmann/json.hpp>

// What every engine that talks HTTP to a service promises, checked once for all three.

namespace TalvoKit {
namespace {

using namespace std::chrono_literals;
using Json = nlohmann::json;
using Pointer = Json::json_pointer;

/// The settings an engine is built with; the values differ from every default, so that a
/// request can only carry them if the engine passed them on.
struct Settings {
    // The masking tests search error messages for this exact text, so it must not occur in
    // anything else a message could say.
    std::string key = "sk-contract-secret-4242";
    double temperature = 0.65;
    int tokenLimit = 1234;
    double timeout = 30;
};

// One row of the parameter table. The tests take each difference between engines from here and do
// not branch on the name. Rows are filled by position, so a field added in the middle shifts every
// value after it.
struct HttpEngine {
    std::string name;
    /// What the user sees as the engine's name.
    std::string label;
    /// The path under the server where the engine's API lives.
    std::string base;
    // The address already includes `base`. The wait function is what the engine calls to pause
    // between attempts.
    std::function<std::unique_ptr<TranslationBackend>(const std::string& address, const Settings&,
                                                      Retry::Wait)>
        make;
    /// A success body whose answer is `text`.
    std::function<std::string(const std::string& text)> answer;
    /// A success body whose answer `text` was cut off by the output token limit.
    std::function<std::string(const std::string& text)> cut;
    /// Where the request body carries the temperature and the token limit, for the engines that
    /// have such a setting.
    std::optional<Pointer> temperature;
    // An empty pointer makes the request test skip its check for that setting.
    std::optional<Pointer> tokenLimit;
    /// Where the request body carries the prompt.
    Pointer prompt;
    /// The service's usage fields for 1200 tokens sent, 1000 of them from its cache, and 345
    /// received, as they sit in a success body.
    std::pair<std::string, Json> usage;
};

/// Names the engine in test output, instead of dumping its bytes.
void PrintTo(const HttpEngine& engine, std::ostream* out) {
    *out << engine.name;
}

// The usage numbers are split differently but add up to the same totals. Anthropic's input is 150
// + 50 + 1000 = 1200, Gemini's output is 300 + 45 = 345, and the OpenAI row gives both totals
// directly. In the bodies, Json::array is spelled out so that a list holding one object cannot be
// taken for the object itself.
std::vector<HttpEngine> httpEngines() {
    return {
        {"Anthropic",
         "API de Anthropic",
         "/v1",
         [](const std::string& address, const Settings& settings, Retry::Wait wait) {
             // The temperature is not passed here, which is why this row's temperature pointer is
             // empty.
             return std::make_unique<AnthropicBackend>(settings.key, "claude-test",
                                                       AnthropicBackend::Effort::medium, settings.tokenLimit,
                                                       settings.timeout, address, std::move(wait));
         },
         [](const std::string& text) {
             return Json{{"content", Json::array({{{"type", "text"}, {"text", text}}})}}.dump();
         },
         [](const std::string& text) {
             // The text is built as in the plain answer above; the stop reason is the one
             // difference. The plain body has no such field at all, so a missing reason has to
             // count as finished.
             return Json{{"content", Json::array({{{"type", "text"}, {"text", text}}})},
                         {"stop_reason", "max_tokens"}}
                 .dump();
         },
         std::nullopt,
         Pointer("/max_tokens"),
         Pointer("/messages/0/content"),
         {"usage",
          {{"input_tokens", 150},
           {"cache_creation_input_tokens", 50},
           {"cache_read_input_tokens", 1000},
           {"output_tokens", 345}}}},
        {"OpenAICompatible",
         "Modelo local",
         "/v1",
         [](const std::string& address, const Settings& settings, Retry::Wait wait) {
             // No token limit is passed, so that pointer is empty. Address, model, key and label
             // are all strings: swapping two of them would still compile. The label given here
             // must equal the row's label, which the label and identity tests compare with.
             return std::make_unique<OpenAICompatibleBackend>(address, "llama3", settings.key, "Modelo local",
                                                              settings.temperature, settings.timeout,
                                                              std::move(wait));
         },
         [](const std::string& text) {
             return Json{
                 {"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", text}}}}})}}
                 .dump();
         },
         [](const std::string& text) {
             return Json{{"choices", Json::array({{{"message", {{"role", "assistant"}, {"content", text}}},
                                                   {"finish_reason", "length"}}})}}
                 .dump();
         },
         Pointer("/temperature"),
         std::nullopt,
         Pointer("/messages/1/content"),
         {"usage",
          {{"prompt_tokens", 1200},
           {"completion_tokens", 345},
           {"prompt_tokens_details", {{"cached_tokens", 1000}}}}}},
        {"Gemini",
         "Google Gemini",
         "/v1beta",
         [](const std::string& address, const Settings& settings, Retry::Wait wait) {
             // Temperature, limit and timeout are all numbers, so a wrong order could compile
             // unnoticed. The request test guards the first two by reading them back from the
             // body.
             return std::make_unique<GeminiBackend>(settings.key, "gemini-test", address,
                                                    settings.temperature, settings.tokenLimit,
                                                    settings.timeout, std::move(wait));
         },
         [](const std::string& text) {
             return Json{
                 {"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", text}}})}}}}})}}
                 .dump();
         },
         [](const std::string& text) {
             return Json{
                 {"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", text}}})}}},
                                              {"finishReason", "MAX_TOKENS"}}})}}
                 .dump();
         },
         Pointer("/generationConfig/temperature"),
         Pointer("/generationConfig/maxOutputTokens"),
         Pointer("/contents/0/parts/0/text"),
         {"usageMetadata",
          {{"promptTokenCount", 1200},
           {"candidatesTokenCount", 300},
           {"thoughtsTokenCount", 45},
           {"cachedContentTokenCount", 1000}}}},
    };
}

// GoogleTest builds a new fixture for each test and engine, so scripts, request counts and
// recorded pauses do not leak from one test to the next.
class HttpEngineContract : public ::testing::TestWithParam<HttpEngine> {
protected:
    // Every call builds a new engine on the same server. A test that needs the engine to outlive
    // one expression, as the asynchronous ones do, must keep the returned pointer.
    std::unique_ptr<TranslationBackend> engine(const Settings& settings = {}) const {
        return GetParam().make(server.url(GetParam().base), settings, waits.wait());
    }

    Testing::ScriptedServer server;
    // Records the pauses an engine asks for between attempts, in seconds.
    Testing::WaitLog waits;
};

// Both bodies carry the same text, which ends in the middle of a word, so the flag can come only
// from the service's finish marker and not from how the text looks.
TEST_P(HttpEngineContract, AnAnswerCutAtTheTokenLimitIsToldFromAFinishedOne) {
    const std::string text = "#@#1#@#\nHola\n#@#2#@#\nChau, hasta lueg";
    server.script({{200, GetParam().cut(text)}, {200, GetParam().answer(text)}});
    EXPECT_EQ(engine()->reply("s", "p", {}), (TranslationBackend::Reply{text, true}));
    EXPECT_EQ(engine()->reply("s", "p", {}), (TranslationBackend::Reply{text, false}));
    // A cut answer is no error for complete(): it returns the partial text without any sign of the
    // cut, so a caller who needs to know must use reply().
    server.script({{200, GetParam().cut(text)}});
    EXPECT_EQ(engine()->complete("s", "p", {}), text) << "the plain answer is the same text";
}

TEST_P(HttpEngineContract, ItsIdentityNamesTheModelAndTheAddressWhoseAnswersItGives) {
    const std::string identity = engine()->identity();
    EXPECT_TRUE(identity.starts_with(GetParam().label + "|")) << identity;
    EXPECT_NE(identity.find(server.url(GetParam().base)), std::string::npos) << identity;
    // This engine is only asked for its identity, so nothing has to listen at that address. Model
    // and settings match the first engine, which leaves the address as the one difference.
    const auto other = GetParam().make("http://127.0.0.1:1" + GetParam().base, {}, waits.wait());
    EXPECT_NE(other->identity(), identity) << "another server is another translator";
}

// Neither status is fatal, but 429 alone sets rateLimited().
TEST_P(HttpEngineContract, ARateLimitIsToldApartFromAnOverload) {
    for (const int status : {429, 503}) {
        SCOPED_TRACE(status);
        server.script({{status, "ocupado", "text/plain"}});
        const TranslationError error = Testing::translationErrorOf([&] { engine()->complete("s", "p", {}); });
        EXPECT_FALSE(error.fatal());
        EXPECT_EQ(error.rateLimited(), status == 429);
    }
}

// The service may echo the key in a JSON message, in plain text or in HTML, and under different
// statuses. Masking has to work for all of these shapes.
TEST_P(HttpEngineContract, AKeyTheServiceEchoesInAnErrorIsMasked) {
    const Settings settings;
    const std::string echoed = "the key " + settings.key + " is not valid";
    const std::vector<Testing::Answer> answers = {
        {400, Json{{"error", {{"code", 400}, {"message", echoed}, {"status", "INVALID_ARGUMENT"}}}}.dump()},
        {401, Json{{"error", {{"type", "authentication_error"}, {"message", echoed}}}}.dump()},
        {403, echoed, "text/plain"},
        {429, Json{{"error", {{"message", echoed}}}}.dump()},
        {500, "<html>" + echoed + "</html>", "text/html"},
    };
    for (const Testing::Answer& answer : answers) {
        SCOPED_TRACE(std::to_string(answer.status) + " " + answer.body);
        server.script({answer});
        const TranslationError error =
            Testing::translationErrorOf([&] { engine(settings)->complete("s", "p", {}); });
        const std::string message = error.what();
        EXPECT_EQ(message.find(settings.key), std::string::npos) << message;
        // Without this check, a message that dropped the server's words altogether would pass the
        // one above.
        EXPECT_NE(message.find("the key *** is not valid"), std::string::npos) << message;
    }
}

// The HTTP status is 200 and the failure sits in the body, so an engine that trusted the status
// alone would look for an answer that is not there. The key must be masked on this path too.
TEST_P(HttpEngineContract, AnErrorObjectInASuccessfulAnswerShowsTheServersOwnWords) {
    const Settings settings;
    const std::string said = "Upstream overloaded for " + settings.key;
    const Testing::Answer failure{200, Json{{"error", {{"message", said}, {"code", 502}}}}.dump()};
    // Three copies, so that asking again meets the same failure.
    server.script({failure, failure, failure});
    const TranslationError error =
        Testing::translationErrorOf([&] { engine(settings)->complete("s", "p", {}); });
    EXPECT_EQ(std::string(error.what()), "El servidor respondió con un error: Upstream overloaded for ***");
    EXPECT_FALSE(error.fatal()) << "a passing failure of the service: asked again";
}

// The second set of values has a temperature of 0.0, which must be sent as a real setting and not
// dropped as if it were unset.
TEST_P(HttpEngineContract, TheRequestCarriesTheEnginesTemperatureAndTokenLimit) {
    for (const Settings& settings : {Settings{.temperature = 0.65, .tokenLimit = 1234},
                                     Settings{.temperature = 0.0, .tokenLimit = 77}}) {
        SCOPED_TRACE(std::to_string(settings.temperature) + " " + std::to_string(settings.tokenLimit));
        server.script({{200, GetParam().answer("Hola")}});
        // The server is shared by both rounds and its count keeps growing, so the check is on the
        // difference.
        const std::size_t before = server.requestCount();
        EXPECT_EQ(engine(settings)->complete("s", "p", {}), "Hola");
        ASSERT_EQ(server.requestCount(), before + 1);
        const Json body = Json::parse(server.received().back().body);
        if (const auto& at = GetParam().temperature) {
            ASSERT_TRUE(body.contains(*at)) << body;
            EXPECT_DOUBLE_EQ(body.at(*at).get<double>(), settings.temperature);
        }
        if (const auto& at = GetParam().tokenLimit) {
            ASSERT_TRUE(body.contains(*at)) << body;
            // The conversion to int below would also accept 1234.0, so the JSON type is checked
            // separately.
            EXPECT_TRUE(body.at(*at).is_number_integer()) << body;
            EXPECT_EQ(body.at(*at).get<int>(), settings.tokenLimit);
        }
    }
}

// The server holds the request open, so the call can end only through the engine's own timeout.
// The engine may try several times, so the elapsed time is divided by the number of requests. With
// three attempts, for example, about 1.2 s / 3 = 0.4 s, inside the accepted range from 0.36 s up
// to 2.4 s.
TEST_P(HttpEngineContract, ARequestTheServerNeverAnswersEndsAtTheEnginesTimeout) {
    constexpr double timeout = 0.4;
    server.script({{200, GetParam().answer("tarde"), "application/json", true}});
    const auto held = engine({.timeout = timeout});
    const auto started = std::chrono::steady_clock::now();
    auto pending = std::async(std::launch::async, [&] { held->complete("s", "p", {}); });
    // The destructor of a future from std::async waits for its task. Leaving the test while the
    // call still hangs would block there, so the server is stopped first.
    if (pending.wait_for(20s) != std::future_status::ready) {
        server.stop(); // lets the held requests go, so that the call returns
        pending.wait();
        FAIL() << "the engine's timeout of " << timeout << " s was not applied";
    }
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
    EXPECT_ANY_THROW(pending.get());
    const auto attempts = static_cast<double>(server.requestCount());
    // Keeps the divisions below from dividing by zero.
    ASSERT_GE(attempts, 1);
    // libcurl's own clock may end an attempt a hair before ours says the timeout passed.
    EXPECT_GE(elapsed.count() / attempts, timeout * 0.9) << "every attempt waits out the timeout";
    EXPECT_LT(elapsed.count() / attempts, timeout + 2) << "and no longer";
}

// Each fault is followed by a good answer. Exactly two requests and one pause of a second show
// that the engine retried once and went through the normal waiting path.
TEST_P(HttpEngineContract, AConnectionThatBreaksIsRetriedLikeAnyPassingFailure) {
    const std::string body = GetParam().answer("Hola");
    struct Fault {
        std::string name;
        Testing::Answer answer;
    };
    // Every fault still carries status 200 and a body that would be valid if it arrived whole, so
    // the engine must notice the broken transfer itself.
    const std::vector<Fault> faults = {
        {"a body cut short", {.status = 200, .body = body, .cutAfter = body.size() / 2}},
        {"a connection closed before the body", {.status = 200, .body = body, .cutAfter = 0}},
        {"a body that stalled", {.status = 200, .body = body, .stallAfter = body.size() / 2}},
        {"no answer within the timeout", {.status = 200, .body = body, .hold = true}},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.name);
        // A server and a pause log for each fault, so that both counts start from nothing.
        Testing::ScriptedServer faulty;
        faulty.script({fault.answer, {200, body}});
        const Testing::WaitLog pauses;
        // The stalled and the unanswered request end only when the timeout passes; with the
        // default settings each would take 30 seconds.
        const auto broken = GetParam().make(faulty.url(GetParam().base), {.timeout = 1}, pauses.wait());
        EXPECT_EQ(broken->complete("s", "p", {}), "Hola");
        EXPECT_EQ(faulty.requestCount(), 2U);
        EXPECT_EQ(*pauses.seconds, std::vector<long long>{1}) << "after the pause of any passing failure";
    }
}

TEST_P(HttpEngineContract, AStopEndsARequestTheServerHoldsOpen) {
    server.script({{200, GetParam().answer("tarde"), "application/json", true}});
    std::stop_source stop;
    const auto held = engine();
    auto pending = std::async(std::launch::async, [&] { return held->complete("s", "p", stop.get_token()); });
    // The stop must hit a request already under way. Without this wait it could come before
    // anything was sent, and the count of one below would not hold.
    ASSERT_TRUE(server.waitForRequests(1));
    stop.request_stop();
    // Five seconds is far below the engine's 30-second timeout, so a call that ends in time was
    // ended by the stop.
    ASSERT_EQ(pending.wait_for(5s), std::future_status::ready);
    EXPECT_THROW(pending.get(), CancellationError);
    // A cancelled call is not a passing failure and must not be retried.
    EXPECT_EQ(server.requestCount(), 1U);
}

// The server sends each prompt back behind "ES:", so an answer delivered to the wrong caller
// differs from the expected one.
TEST_P(HttpEngineContract, ConcurrentCallsOnOneEngineEachGetTheirOwnAnswer) {
    // The handler keeps its own copy of the row. Inside it, `engine` means that row and not the
    // fixture's method.
    server.answerWith([engine = GetParam()](const Testing::Received& request) {
        return Testing::Answer{
            200, engine.answer("ES:" + Json::parse(request.body).at(engine.prompt).get<std::string>())};
    });
    Testing::expectEachCallerGetsItsOwnAnswer(*engine());
    EXPECT_EQ(server.requestCount(), 32U);
}

/// A success body answering `text` with the engine's usage fields.
std::string answerWithUsage(const HttpEngine& engine, const std::string& text) {
    // The usage goes in at the top level beside the answer, under the service's own key.
    Json body = Json::parse(engine.answer(text));
    body[engine.usage.first] = engine.usage.second;
    return body.dump();
}

TEST_P(HttpEngineContract, ReadsTheTokensTheServiceReports) {
    server.script({{200, answerWithUsage(GetParam(), "Hola")}, {200, GetParam().answer("Chau")}});
    const auto counted = engine()->reply("s", "p", {});
    EXPECT_EQ(counted.text, "Hola");
    // The cached tokens are part of the input, not an addition to it: 1000 of the 1200.
    EXPECT_EQ(counted.usage, (TokenUsage{.input = 1200, .output = 345, .cachedInput = 1000}));
    const auto uncounted = engine()->reply("s", "p", {});
    EXPECT_EQ(uncounted.text, "Chau");
    EXPECT_TRUE(uncounted.usage.empty()) << "a body without usage reports nothing";
}

// Whole numbers are accepted even when written as a float or a string. Negative, fractional, huge
// or non-numeric values make the usage unknown, but the translation itself still comes through.
TEST_P(HttpEngineContract, ReadsUsageCountsOfAnyNumberTypeAndLeavesImpossibleOnesUnknown) {
    struct Row {
        std::string name;
        Json count;
        std::optional<std::int64_t> read; // none: the answer's cost is unknown
    };
    const std::vector<Row> rows = {
        {"a float", 120.0, 120},     {"a string", "12", 12},
        {"an unsigned", 7U, 7},      {"a negative", -5, {}},
        {"an absurd one", 1e13, {}}, {"a fraction", 1.5, {}},
        {"a word", "mil", {}},       {"an object", Json::object(), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The usage is replaced by an object with a single count. nlohmann keeps object keys
        // sorted, so begin() gives the alphabetically first one, for example completion_tokens for
        // the OpenAI row.
        Json body = Json::parse(GetParam().answer("Hola"));
        // One of the service's counts, written as the row says.
        body[GetParam().usage.first] = Json{{GetParam().usage.second.begin().key(), row.count}};
        Testing::ScriptedServer answering;
        answering.script({{200, body.dump()}});
        const auto reply =
            GetParam().make(answering.url(GetParam().base), {}, waits.wait())->reply("s", "p", {});
        EXPECT_EQ(reply.text, "Hola") << "the usage never costs the answer";
        // A strange count is no reason to ask again.
        EXPECT_EQ(answering.requestCount(), 1U);
        if (row.read) {
            EXPECT_EQ(reply.usage.uncounted, 0);
            // The single count belongs to a different field depending on the engine, so the sum is
            // compared.
            EXPECT_EQ(reply.usage.input + reply.usage.output + reply.usage.cachedInput, *row.read);
        } else {
            EXPECT_EQ(reply.usage, TokenUsage{.uncounted = 1});
            EXPECT_EQ(reply.usage.described(), "Tokens: desconocidos");
        }
    }
}

// An HTML page with status 200 counts as a passing failure. The message quotes the body, so the
// user sees what the server really sent.
TEST_P(HttpEngineContract, ABodyThatIsNoJsonIsToldInSpanishAndAskedForAgain) {
    server.script({{200, "<html><body>502 Bad Gateway</body></html>", "text/html"}});
    const TranslationError error = Testing::translationErrorOf([&] { engine()->complete("s", "p", {}); });
    EXPECT_EQ(error.message(),
              "El servidor respondió algo que no es JSON: «<html><body>502 Bad Gateway</body></html>»");
    EXPECT_FALSE(error.fatal());
    EXPECT_GT(server.requestCount(), 1U);
}

TEST_P(HttpEngineContract, ARunAddsUpTheTokensOfEveryAnswer) {
    // The answer is computed from the prompt, so the requests may arrive in any order.
    server.answerWith([engine = GetParam()](const Testing::Received& request) {
        const std::string prompt = Json::parse(request.body).at(engine.prompt).get<std::string>();
        // Takes the last line of the prompt. Without a line break rfind gives npos, and npos + 1
        // wraps to 0, which selects the whole prompt.
        return Testing::Answer{
            200, answerWithUsage(engine, "#@#1#@#\nES:" + prompt.substr(prompt.rfind('\n') + 1))};
    });
    const Translator translator(engine(), "inglés", SpanishVariant::neutro, 1, 0, 2, nullptr);
    const auto result = translator.translateAll({"One line.", "Two lines.", "Three lines."},
                                                [](const TranslationProgress&) {}, {});
    EXPECT_EQ(server.requestCount(), 3U);
    // Three answers of 1200, 345 and 1000 tokens each: 3600, 1035 and 3000.
    EXPECT_EQ(result.progress.tokens, (TokenUsage{.input = 3600, .output = 1035, .cachedInput = 3000}));
    EXPECT_EQ(result.progress.tokens.described(),
              "Tokens: 3.600 enviados (3.000 en caché) · 1.035 recibidos");
}

TEST_P(HttpEngineContract, CarriesItsNameForTheUser) {
    EXPECT_EQ(engine()->label(), GetParam().label);
}

// The empty first argument leaves the test names without a prefix. GoogleTest needs the names
// returned here to be unique and free of spaces and punctuation, so a new row's name must be too.
INSTANTIATE_TEST_SUITE_P(, HttpEngineContract, ::testing::ValuesIn(httpEngines()),
                         [](const ::testing::TestParamInfo<HttpEngine>& engine) {
                             return engine.param.name;
                         });

} // namespace
} // namespace TalvoKit
