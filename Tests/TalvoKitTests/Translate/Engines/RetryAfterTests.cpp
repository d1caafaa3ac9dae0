/*
 * Tests how a service's Retry-After header becomes a pause between attempts, from the header's
 * text up to the HTTP engines. RetryAfter turns the header into an optional number of seconds,
 * TranslationError carries such a wait, Retry::pauseAfter weighs it against the fixed pause, and
 * withBackoff hands the outcome to a wait function or gives up. That function is a parameter, so
 * most tests record the seconds instead of sleeping; the stop test alone uses the real wait.
 * WaitListener belongs to a thread and hears the start and the end of that thread's pauses. The
 * engine tests script a local server before the call and then look at the waits it caused.
 */
#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/RetryAfter.h"
#include "TalvoKit/Translate/Engines/WaitListener.h"

#include <array>
#include <future>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {

using namespace std::chrono;
using namespace std::chrono_literals;
using Testing::ScriptedServer;
using Testing::WaitLog;
using Json = nlohmann::json;

/// An HTTP date in the IMF-fixdate form, as a server writes it.
std::string imfDate(system_clock::time_point when) {
    // The list starts on Sunday because weekday::c_encoding() counts Sunday as 0. Fixed English
    // names keep the result independent of the locale.
    static constexpr std::array<const char*, 7> days = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                           "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Flooring to days splits the instant into a date and a time of day that can't be negative.
    // The next floor drops the fraction of a second, so the text may lie up to a second before
    // `when`.
    const auto day = floor<std::chrono::days>(when);
    const year_month_day date(day);
    const hh_mm_ss time(floor<seconds>(when - day));
    std::array<char, 64> text{};
    // month() counts from 1 and the table from 0, hence the minus 1: December is 12 and reads
    // index 11. The casts make the arguments match their format specifiers.
    std::snprintf(text.data(), text.size(), "%s, %02u %s %04d %02lld:%02lld:%02lld GMT",
                  days.at(weekday(day).c_encoding()), static_cast<unsigned>(date.day()),
                  months.at(static_cast<unsigned>(date.month()) - 1), static_cast<int>(date.year()),
                  static_cast<long long>(time.hours().count()),
                  static_cast<long long>(time.minutes().count()),
                  static_cast<long long>(time.seconds().count()));
    return text.data();
}

TEST(RetryAfter, ReadsSecondsAndTheThreeFormsOfHttpDates) {
    const auto now = sys_days{2026y / December / 18} + 19h; // Fri, 18 Dec 2026 19:00:00 GMT
    struct Row {
        std::string value;
        // Empty means that the value can't be read; 0 means that it was read and asks for no wait,
        // as with a date in the past.
        std::optional<long long> seconds;
    };
    // With `now` fixed the differences are exact: 19:00:30 is 30 seconds ahead, and yesterday's
    // date gives 0 instead of a negative number. One bad element rejects the whole value, be it
    // the zone UTC, day 32, hour 25 or a Spanish month or weekday.
    const std::vector<Row> rows = {
        {"20", 20},
        {" 7\t", 7},
        {"0", 0},
        {"99999999999999999999", 1'000'000'000}, // absurd, but a wait all the same (the cap cuts it)
        {"Fri, 18 Dec 2026 19:00:30 GMT", 30},
        {"Friday, 18-Dec-26 19:01:00 GMT", 60},
        {"Fri Dec 18 19:00:05 2026", 5},
        {"Tue Dec  8 19:00:05 2026", 0}, // asctime pads the day with a blank; ten days ago
        {"Thu, 17 Dec 2026 19:00:00 GMT", 0},
        {"", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"soon", std::nullopt},
        {"Fri, 18 Dec 2026 19:00:30 UTC", std::nullopt},
        {"Fri, 32 Dec 2026 19:00:30 GMT", std::nullopt},
        {"Fri, 18 Dec 2026 25:00:00 GMT", std::nullopt},
        {"Fri, 18 Dic 2026 19:00:30 GMT", std::nullopt},
        {"Vie, 18 Dec 2026 19:00:30 GMT", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const auto wait = RetryAfter::parse(row.value, now);
        // Stops at a mismatch, so that *row.seconds below is read only when it holds a value.
        ASSERT_EQ(wait.has_value(), row.seconds.has_value());
        if (wait) {
            EXPECT_EQ(wait->count(), *row.seconds);
        }
    }
    // The date is 800 ms ahead of 19:00:00.2 and the result is 1 s. Rounding down would give 0 and
    // send the next attempt before the time the service named.
    EXPECT_EQ(RetryAfter::parse("Fri, 18 Dec 2026 19:00:01 GMT", now + 200ms), 1s)
        << "part of a second is waited";
}

TEST(RetryAfter, OnlyRateLimitedAndUnavailableResponsesAskForAWait) {
    const Http::Headers header = {{"retry-after", "20"}};
    EXPECT_EQ(RetryAfter::requestedBy({.status = 429, .headers = header}), 20s);
    EXPECT_EQ(RetryAfter::requestedBy({.status = 503, .headers = header}), 20s);
    // The header is the same as above; the status alone makes the request for a wait disappear.
    EXPECT_EQ(RetryAfter::requestedBy({.status = 500, .headers = header}), std::nullopt);
    EXPECT_EQ(RetryAfter::requestedBy({.status = 429, .headers = {}}), std::nullopt);
    // An unreadable value counts as no request, the same as a missing header.
    EXPECT_EQ(RetryAfter::requestedBy({.status = 429, .headers = {{"Retry-After", "pronto"}}}), std::nullopt);
}

TEST(Retry, ARequestedWaitReplacesTheFixedOneWhenLongerUpToTheCap) {
    // Attempts count from 0 and the fixed pause doubles: 1 s after attempt 0, 2 s after attempt 1,
    // 16 s after attempt 4. The longer of the fixed and the requested pause wins, so 16 s stands
    // against a request for 10 s.
    EXPECT_EQ(Retry::pauseAfter(0, std::nullopt), 1s);
    EXPECT_EQ(Retry::pauseAfter(0, 20s), 20s);
    EXPECT_EQ(Retry::pauseAfter(1, 0s), 2s) << "a shorter request keeps the fixed pause";
    EXPECT_EQ(Retry::pauseAfter(4, 10s), 16s);
    EXPECT_EQ(Retry::pauseAfter(0, 60s), 60s);

    std::vector<seconds> waits;
    // Attempts 0 and 1 fail asking for 20 s and 60 s, both longer than the fixed 1 s and 2 s.
    // Attempt 2 succeeds, so three attempts make two waits.
    const auto result = Retry::withBackoff(
        3,
        [](int attempt) -> int {
            if (attempt < 2)
                throw TranslationError("saturado", false, attempt == 0 ? 20s : 60s);
            return attempt;
        },
        {}, [&](seconds wait, std::stop_token) { waits.push_back(wait); });
    EXPECT_EQ(result, 2);
    EXPECT_EQ(waits, (std::vector<seconds>{20s, 60s}));
}

TEST(Retry, AWaitBeyondTheCapEndsTheWorkSayingHowLongTheServiceAskedFor) {
    struct Row {
        seconds requested;
        std::string said;
    };
    // The wording changes unit with the length and rounds up: 3601 s is one second over an hour
    // and reads as 61 minutes, so the user isn't told to return too early.
    for (const Row& row : std::vector<Row>{{61s, "61 segundos"},
                                           {600s, "10 minutos"},
                                           {3601s, "61 minutos"},
                                           {7200s, "2 horas"},
                                           {86400s, "24 horas"}}) {
        SCOPED_TRACE(row.said);
        int calls = 0;
        std::vector<seconds> waits;
        const TranslationError error = Testing::translationErrorOf([&] {
            Retry::withBackoff(
                4,
                [&](int) -> int {
                    ++calls;
                    throw TranslationError("El servicio está saturado (429): lento", false, row.requested,
                                           true);
                },
                {}, [&](seconds wait, std::stop_token) { waits.push_back(wait); });
        });
        EXPECT_EQ(error.message(), "El servicio pidió esperar " + row.said +
                                       " antes del próximo pedido (El servicio está saturado (429): lento). "
                                       "Probá de nuevo más tarde.");
        // The attempt threw a non-fatal error, yet what comes out is fatal: the wait past the cap
        // ends the work although three attempts were left.
        EXPECT_TRUE(error.fatal());
        EXPECT_EQ(calls, 1) << "no attempt after such a wait";
        EXPECT_TRUE(waits.empty());
    }
}

TEST(Retry, AWaitListenerHearsEachPauseOfItsThreadAndItsEnd) {
    // Fails on attempt 0 and succeeds on attempt 1, so a run has exactly one pause: its listener
    // hears 20 s at the start and 0 s at the end.
    const auto failOnce = [](int attempt) -> int {
        if (attempt == 0)
            throw TranslationError("saturado", false, 20s);
        return 1;
    };
    // This wait does nothing, so what a listener hears can't come from the wait function itself.
    const Retry::Wait noWait = [](seconds, std::stop_token) {};
    std::vector<seconds> heard;
    {
        const WaitListener listener([&](seconds wait) { heard.push_back(wait); });
        std::vector<seconds> inner;
        {
            // While it lives, the nested listener takes the thread over from the outer one; its
            // end gives the thread back, as the next run shows.
            const WaitListener nested([&](seconds wait) { inner.push_back(wait); });
            Retry::withBackoff(2, failOnce, {}, noWait);
        }
        EXPECT_EQ(inner, (std::vector<seconds>{20s, 0s}));
        EXPECT_TRUE(heard.empty()) << "the nested listener had the thread";
        Retry::withBackoff(2, failOnce, {}, noWait);
        // This run pauses on another thread while `listener` is still alive, and get() makes sure
        // that it has finished before the scope ends. Its pause must not show up in `heard`.
        std::async(std::launch::async, [&] { Retry::withBackoff(2, failOnce, {}, noWait); }).get();
    }
    Retry::withBackoff(2, failOnce, {}, noWait);
    EXPECT_EQ(heard, (std::vector<seconds>{20s, 0s}))
        << "only the listener's own thread, only while it lives";
}

/// Each HTTP engine against the same local server, with the success body it understands.
struct EngineCase {
    std::string name;
    // The wait is a parameter so that one test can record it and the other can really sleep.
    std::function<std::unique_ptr<TranslationBackend>(const ScriptedServer&, Retry::Wait)> make;
    std::string success;
};

std::vector<EngineCase> engineCases() {
    // The bodies differ in shape but all hold the text "Hola", so one expectation fits the three
    // engines.
    return {
        {"anthropic",
         [](const ScriptedServer& server, Retry::Wait wait) {
             return std::make_unique<AnthropicBackend>("sk-ant", "claude-test", AnthropicBackend::Effort::low,
                                                       1000, 10, server.url("/v1"), std::move(wait));
         },
         Json{{"content", Json::array({{{"type", "text"}, {"text", "Hola"}}})}}.dump()},
        {"openai",
         [](const ScriptedServer& server, Retry::Wait wait) {
             return std::make_unique<OpenAICompatibleBackend>(server.url("/v1"), "llama3", "", "Local", 0.3,
                                                              10, std::move(wait));
         },
         Json{{"choices", Json::array({{{"message", {{"content", "Hola"}}}}})}}.dump()},
        {"gemini",
         [](const ScriptedServer& server, Retry::Wait wait) {
             return std::make_unique<GeminiBackend>("AIza-key", "gemini-test", server.url("/v1beta"), 0.3,
                                                    1000, 10, std::move(wait));
         },
         Json{{"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", "Hola"}}})}}}}})}}
             .dump()},
    };
}

TEST(RetryAfterEngines, EachHttpEngineWaitsAsLongAsTheServiceAsksUpToTheCap) {
    struct Row {
        int status;
        /// The header's value, made when the answer is scripted (a date must be fresh).
        std::function<std::string()> retryAfter;
        // The bounds are equal for a plain number. A date needs a range, because the clock moves
        // on between writing the header and reading it.
        long long fewest;
        long long most;
    };
    // The inner lambda must copy `value`: the parameter is gone once `fixed` returns.
    const auto fixed = [](std::string value) { return [value] { return value; }; };
    // For the date row, imfDate cuts the fraction and the parser rounds up: written at 0.4 s past
    // a second, the date lies 29.6 s ahead and gives 30. The range 28 to 31 leaves room for a slow
    // machine.
    const std::vector<Row> rows = {
        {429, fixed("20"), 20, 20}, {503, fixed("20"), 20, 20},
        {429, fixed("0"), 1, 1},    // shorter than the fixed pause: the fixed one stands
        {429, fixed("60"), 60, 60}, // the cap itself
        {500, fixed("20"), 1, 1},   // only 429 and 503 are read
        {429, fixed("?"), 1, 1},    {503, [] { return imfDate(system_clock::now() + 30s); }, 28, 31},
    };
    for (const EngineCase& engine : engineCases()) {
        for (const Row& row : rows) {
            const std::string retryAfter = row.retryAfter();
            SCOPED_TRACE(engine.name + " " + std::to_string(row.status) + " " + retryAfter);
            ScriptedServer server;
            // One refusal and then a success: the call has to pause exactly once before it returns
            // the text.
            server.script({{.status = row.status,
                            .body = "ocupado",
                            .contentType = "text/plain",
                            .headers = {{"Retry-After", retryAfter}}},
                           {.status = 200, .body = engine.success}});
            const WaitLog log;
            EXPECT_EQ(engine.make(server, log.wait())->complete("s", "p", {}), "Hola");
            // Must be an ASSERT, since front() on an empty vector is undefined.
            ASSERT_EQ(log.seconds->size(), 1U);
            EXPECT_GE(log.seconds->front(), row.fewest);
            EXPECT_LE(log.seconds->front(), row.most);
        }
    }
}

TEST(RetryAfterEngines, AStopEndsTheRequestedWaitAtOnce) {
    for (const EngineCase& engine : engineCases()) {
        SCOPED_TRACE(engine.name);
        ScriptedServer server;
        server.script({{.status = 429,
                        .body = "espere",
                        .contentType = "text/plain",
                        .headers = {{"Retry-After", "60"}}}});
        // The real wait is needed here; a recording one would return at once and leave nothing to
        // interrupt.
        const auto backend = engine.make(server, Retry::waitUnlessStopped);
        std::stop_source stop;
        std::vector<seconds> heard;
        auto call = std::async(std::launch::async, [&] {
            // Created inside the task because a listener hears only the thread it was made on.
            const WaitListener listener([&](seconds wait) { heard.push_back(wait); });
            const auto start = steady_clock::now();
            EXPECT_THROW(backend->complete("s", "p", stop.get_token()), CancellationError);
            return steady_clock::now() - start;
        });
        // The stop must hit the pause and not the request, so the test first waits for the request
        // to arrive and then gives the engine 50 ms to read the answer.
        ASSERT_TRUE(server.waitForRequests(1));
        std::this_thread::sleep_for(50ms); // well into the minute the service asked for
        stop.request_stop();
        // If this fails the test still lasts until the call ends, because a future from std::async
        // blocks in its destructor.
        ASSERT_EQ(call.wait_for(10s), std::future_status::ready);
        EXPECT_LT(call.get(), 5s);
        EXPECT_EQ(server.requestCount(), 1U) << "no attempt goes out after the stop";
        // The closing 0 s comes even when a stop cuts the pause short, so a listener isn't left
        // believing that the wait goes on.
        EXPECT_EQ(heard, (std::vector<seconds>{60s, 0s}));
    }
}

} // namespace
} // namespace TalvoKit
