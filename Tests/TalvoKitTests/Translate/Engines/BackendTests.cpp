#include "Support/TranslationErrorOf.h"
#include "Support/WaitLog.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace TalvoKit {
namespace {

using std::chrono::seconds;
using Testing::translationErrorOf;

/// An engine that always gives the same answer and remembers what it was asked.
class FixedAnswerBackend : public TranslationBackend {
public:
    explicit FixedAnswerBackend(std::string answer) : answer_(std::move(answer)) {}
    std::string label() const override { return "fija"; }
    Reply send(const std::string& system, const std::string& prompt,
               std::stop_token /*stop*/) const override {
        asked.emplace_back(system, prompt);
        return answer_;
    }
    mutable std::vector<std::pair<std::string, std::string>> asked;

private:
    std::string answer_;
};

/// An engine whose every way of failing quotes the key it holds, as a careless service might.
class LeakyBackend : public TranslationBackend {
public:
    explicit LeakyBackend(std::function<void()> fail) : fail_(std::move(fail)) {}
    std::string label() const override { return "indiscreta"; }

protected:
    Reply send(const std::string& /*system*/, const std::string& /*prompt*/,
               std::stop_token /*stop*/) const override {
        fail_();
        return {};
    }
    std::string secret() const override { return "sk-secret-0123456789"; }

private:
    std::function<void()> fail_;
};

TEST(Complete, MasksTheKeyInWhateverTheEngineThrows) {
    const std::vector<std::pair<std::function<void()>, bool>> failures = {
        {[] { throw TranslationError("Clave sk-secret-0123456789 rechazada", true); }, true},
        {[] { throw std::runtime_error("eco: sk-secret-0123456789"); }, false},
    };
    for (const auto& failure : failures) {
        const bool fatal = failure.second;
        const TranslationError error =
            translationErrorOf([&failure] { LeakyBackend(failure.first).complete("s", "p", {}); });
        EXPECT_EQ(std::string(error.what()).find("sk-secret"), std::string::npos) << error.what();
        EXPECT_NE(std::string(error.what()).find("***"), std::string::npos) << error.what();
        EXPECT_EQ(error.fatal(), fatal);
    }
    EXPECT_THROW(LeakyBackend([] { throw CancellationError(); }).complete("s", "p", {}), CancellationError);
}

TEST(Preflight, PassesWhenTheAnswerHoldsPongInAnyCase) {
    for (const std::string answer : {"PONG", "pong", "Claro: Pong!", "  pOnG.\n"}) {
        FixedAnswerBackend backend(answer);
        EXPECT_NO_THROW(backend.preflight({})) << answer;
        ASSERT_EQ(backend.asked.size(), 1U);
        EXPECT_EQ(backend.asked[0].first, "Respondé exactamente con el texto pedido, sin agregar nada más.");
        EXPECT_EQ(backend.asked[0].second, "Respondé exactamente: PONG");
    }
}

TEST(Preflight, FailsFatallyQuotingAtMost200CharactersOfTheAnswer) {
    const std::string prefix = "El motor respondió algo inesperado al chequeo inicial: ";
    const TranslationError ping = translationErrorOf([] { FixedAnswerBackend("ping").preflight({}); });
    EXPECT_TRUE(ping.fatal());
    EXPECT_EQ(ping.message(), prefix + "ping");
    std::string longAnswer;
    for (int i = 0; i < 150; ++i)
        longAnswer += "ñé"; // 300 characters, 2 bytes each
    EXPECT_EQ(translationErrorOf([&] { FixedAnswerBackend(longAnswer).preflight({}); }).message(),
              prefix + longAnswer.substr(0, 400));
}

TEST(EchoBackend, AnswersBlocksInNumericOrderWithPrefix) {
    const EchoBackend echo;
    EXPECT_EQ(echo.label(), "Prueba (sin traducir)");
    EXPECT_NO_THROW(echo.preflight({}));
    const std::string prompt =
        "Traducí...\n\nBLOQUES A TRADUCIR:\n#@#3#@#\nc\n#@#1#@#\na\nsegunda\n#@#2#@#\nb";
    EXPECT_EQ(echo.complete("ignored", prompt, {}),
              "#@#1#@#\n[ES] a\nsegunda\n#@#2#@#\n[ES] b\n#@#3#@#\n[ES] c");
}

TEST(EchoBackend, UsesOnlyThePartAfterTheLastHeader) {
    const EchoBackend echo;
    EXPECT_EQ(
        echo.complete("", "BLOQUES A TRADUCIR:\n#@#1#@#\nviejo\nBLOQUES A TRADUCIR:\n#@#1#@#\nnuevo", {}),
        "#@#1#@#\n[ES] nuevo");
    EXPECT_EQ(echo.complete("", "#@#1#@#\nsin encabezado", {}), "#@#1#@#\n[ES] sin encabezado");
    EXPECT_EQ(echo.complete("", "BLOQUES A TRADUCIR:\n", {}), "");
}

TEST(Retry, NonFatalFailuresAreRetriedWithWaitsOf1And2And4Seconds) {
    Testing::WaitLog recorded;
    std::vector<int> attempts;
    const TranslationError error = translationErrorOf([&] {
        Retry::withBackoff(
            4,
            [&](int attempt) -> int {
                attempts.push_back(attempt);
                throw TranslationError("falla " + std::to_string(attempt), false);
            },
            {}, recorded.wait());
    });
    EXPECT_EQ(error.message(), "falla 3");
    EXPECT_FALSE(error.fatal());
    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(*recorded.seconds, (std::vector<long long>{1, 2, 4}));
}

TEST(Retry, WaitsGrowUpTo16Seconds) {
    Testing::WaitLog recorded;
    EXPECT_THROW(Retry::withBackoff(
                     7, [](int) -> int { throw std::runtime_error("transporte"); }, {}, recorded.wait()),
                 std::runtime_error);
    EXPECT_EQ(*recorded.seconds, (std::vector<long long>{1, 2, 4, 8, 16, 16}));
}

TEST(Retry, FatalFailureEndsAtOnceWithoutWaiting) {
    Testing::WaitLog recorded;
    int calls = 0;
    const TranslationError error = translationErrorOf([&] {
        Retry::withBackoff(
            4,
            [&](int) -> int {
                ++calls;
                throw TranslationError("clave rechazada", true);
            },
            {}, recorded.wait());
    });
    EXPECT_EQ(error.message(), "clave rechazada");
    EXPECT_TRUE(error.fatal());
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(recorded.seconds->empty());
}

TEST(Retry, SecondAttemptSucceedsAfterOneSecond) {
    Testing::WaitLog recorded;
    const std::string result = Retry::withBackoff(
        4,
        [](int attempt) -> std::string {
            if (attempt == 0)
                throw TranslationError("sobrecarga", false);
            return "listo";
        },
        {}, recorded.wait());
    EXPECT_EQ(result, "listo");
    EXPECT_EQ(*recorded.seconds, (std::vector<long long>{1}));
}

TEST(Retry, NoAttemptsFailWithUnknownFailure) {
    bool called = false;
    const TranslationError error =
        translationErrorOf([&] { Retry::withBackoff(0, [&](int) { return called = true; }, {}); });
    EXPECT_EQ(error.message(), "Fallo desconocido");
    EXPECT_FALSE(error.fatal());
    EXPECT_FALSE(called);
}

TEST(Retry, AStopCutsTheRealWaitShort) {
    std::stop_source stop;
    std::jthread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request_stop();
    });
    Retry::waitUnlessStopped(seconds(3600), stop.get_token()); // would hang the suite if not cut short
    SUCCEED();

    // A cancelled caller runs through its remaining attempts at once; the operation sees the stop.
    std::vector<int> attempts;
    EXPECT_THROW(Retry::withBackoff(
                     3,
                     [&](int attempt) -> int {
                         attempts.push_back(attempt);
                         throw CancellationError();
                     },
                     stop.get_token()),
                 CancellationError);
    EXPECT_EQ(attempts, (std::vector<int>{0, 1, 2}));
}

} // namespace
} // namespace TalvoKit
