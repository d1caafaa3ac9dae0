#include "Support/UntilStopped.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/RequestPool.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace TalvoKit {
namespace {

using Kind = RequestPool::Event::Kind;

/// Answers "system|prompt" once `open` lets it, fails for the prompt "falla", and blocks until
/// stopped for "cuelga"; it counts how many requests it holds at once.
class GatedEngine : public TranslationBackend {
public:
    std::string label() const override { return "con compuerta"; }

    void open() {
        {
            const std::lock_guard lock(mutex_);
            open_ = true;
        }
        changed_.notify_all();
    }
    /// Waits until `count` requests are inside the engine at the same time.
    void waitForRunning(int count) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return running_ >= count; });
    }
    int mostAtOnce() {
        const std::lock_guard lock(mutex_);
        return most_;
    }

protected:
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        if (prompt == "cuelga")
            Testing::blockUntilStopped(stop);
        std::unique_lock lock(mutex_);
        most_ = std::max(most_, ++running_);
        changed_.notify_all();
        changed_.wait(lock, [&] { return open_; });
        --running_;
        if (prompt == "falla")
            throw TranslationError("El servicio rechazó el pedido", true);
        return system + "|" + prompt;
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable int running_ = 0;
    mutable int most_ = 0;
    bool open_ = false;
};

TEST(RequestPool, AnswersEachRequestUnderItsNumberWithAtMostSizeAtOnce) {
    GatedEngine engine;
    RequestPool pool(engine, "sistema", 2, {});
    pool.send(7, "uno", {});
    pool.send(3, "dos", {});
    engine.waitForRunning(2); // both are out at once, each on its own thread
    engine.open();
    std::map<std::size_t, std::string> answers;
    for (int i = 0; i < 2; ++i) {
        const auto event = pool.next();
        ASSERT_TRUE(event);
        ASSERT_EQ(event->kind, Kind::answered);
        answers[event->request] = event->answer.text;
    }
    pool.send(9, "tres", {});
    const auto third = pool.next();
    ASSERT_TRUE(third);
    answers[third->request] = third->answer.text;
    EXPECT_EQ(answers, (std::map<std::size_t, std::string>{
                           {3, "sistema|dos"}, {7, "sistema|uno"}, {9, "sistema|tres"}}));
    EXPECT_EQ(engine.mostAtOnce(), 2);
}

TEST(RequestPool, EachAnswerIsCheckedAgainstTheLinesOfItsOwnRequest) {
    GatedEngine engine;
    engine.open();
    RequestPool pool(engine, "sistema", 2, {});
    // The engine puts "sistema|" before the prompt, on a line of its own.
    const std::string blocks = "\n" + BlockProtocol::build({{1, "Hola"}, {2, "Adiós"}});
    pool.send(1, blocks, {"Hello", "Goodbye"});
    pool.send(2, blocks, {"Hello"}); // two blocks for one line: the second is surplus
    std::map<std::size_t, std::optional<AnswerCheck>> checks;
    for (int i = 0; i < 2; ++i) {
        const auto event = pool.next();
        ASSERT_TRUE(event);
        ASSERT_EQ(event->kind, Kind::answered);
        checks[event->request] = event->check;
    }
    ASSERT_TRUE(checks[1]);
    EXPECT_EQ(checks[1]->translations(), (std::vector<std::optional<std::string>>{"Hola", "Adiós"}));
    ASSERT_TRUE(checks[2]);
    EXPECT_EQ(checks[2]->translations(), (std::vector<std::optional<std::string>>{"Hola"}));
    EXPECT_FALSE(checks[2]->note().empty());
}

TEST(RequestPool, AFailedRequestComesBackWithItsError) {
    GatedEngine engine;
    engine.open();
    RequestPool pool(engine, "s", 1, {});
    pool.send(4, "falla", {});
    const auto event = pool.next();
    ASSERT_TRUE(event);
    EXPECT_EQ(event->kind, Kind::failed);
    EXPECT_EQ(event->request, 4U);
    try {
        std::rethrow_exception(event->error);
    } catch (const TranslationError& error) {
        EXPECT_STREQ(error.what(), "El servicio rechazó el pedido");
        EXPECT_TRUE(error.fatal());
    }
}

TEST(RequestPool, TheOwnersStopEndsThePendingRequestAndTheWait) {
    GatedEngine engine;
    std::stop_source stop;
    RequestPool pool(engine, "s", 2, stop.get_token());
    pool.send(1, "cuelga", {});
    stop.request_stop();
    EXPECT_FALSE(pool.next());
    // The pool's end waits for its thread, which the stop has let go.
}

} // namespace
} // namespace TalvoKit
