/*
 * Runs work on other threads through BackgroundWork and checks what comes back to the thread that
 * owns it: posted calls, a value or an error, and the number of each finished run. Deliveries need
 * the owner's event loop, so the tests spin it with the QTRY macros before comparing. Where a run
 * must still be busy when it is stopped, its body sets a flag and then blocks until the stop
 * request arrives.
 */
#include "DoravIVA/Model/BackgroundWork.h"

#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

using namespace DoravIVA;

namespace {

// Milliseconds. A QTRY macro returns as soon as its condition holds, so a long limit costs a
// passing test nothing.
constexpr int patience = 60000;

/// Waits, like a request a server never answers, until the run is stopped.
void waitForStop(const std::stop_token& stop) {
    std::mutex mutex;
    // The `_any` variant is the one whose wait takes a stop token. Nobody notifies it and the
    // predicate stays false, so only a stop request ends the wait.
    std::condition_variable_any stopped;
    std::unique_lock lock(mutex);
    stopped.wait(lock, stop, [] { return false; });
}

} // namespace

class BackgroundWorkTests : public QObject {
    Q_OBJECT

private slots:
    void postsArriveInOrderOnTheOwnersThreadAndThenTheRunIsJoined() {
        // Declared before `work`, so it is destroyed after it and the callback's reference stays
        // valid throughout.
        std::vector<uint64_t> finished;
        BackgroundWork work([&finished](uint64_t run) { finished.push_back(run); });
        std::vector<int> delivered;
        bool onOwnersThread = true;
        const uint64_t run = work.start([&](const std::stop_token&, const BackgroundWork::Post& post) {
            for (int i = 0; i < 100; ++i)
                post([&, i] {
                    onOwnersThread = onOwnersThread && QThread::currentThread() == thread();
                    delivered.push_back(i);
                });
        });
        QVERIFY(run != 0);
        QVERIFY(work.isRunning(run));
        // The finished callback comes after the run's posts, so once it has fired all 100 of them
        // must be in `delivered`.
        QTRY_VERIFY_WITH_TIMEOUT(!finished.empty(), patience);
        QCOMPARE(finished, std::vector<uint64_t>{run});
        QCOMPARE(delivered.size(), 100U);
        QVERIFY(std::is_sorted(delivered.begin(), delivered.end()));
        QVERIFY(onOwnersThread);
        QVERIFY(!work.isRunning(run) && work.idle());
    }

    void aStoppedRunDeliversNothingMoreButIsStillJoined() {
        std::vector<uint64_t> finished;
        BackgroundWork work([&finished](uint64_t run) { finished.push_back(run); });
        std::atomic<bool> waiting = false;
        bool lateDelivered = false;
        std::optional<uint64_t> current =
            work.start([&](const std::stop_token& stop, const BackgroundWork::Post& post) {
                waiting = true;
                waitForStop(stop);
                post([&] { lateDelivered = true; });
            });
        // Copied first, because `drop` empties the optional it is given.
        const uint64_t run = *current;
        // Makes sure the body has been entered, so the stop meets a run in progress and not one
        // that has yet to begin.
        QTRY_VERIFY_WITH_TIMEOUT(waiting, patience);
        work.drop(current);
        QVERIFY(!current);
        QTRY_VERIFY_WITH_TIMEOUT(!finished.empty(), patience);
        QCOMPARE(finished, std::vector<uint64_t>{run});
        QVERIFY(!lateDelivered);
        work.drop(current); // nothing left to drop
        work.stop(run);     // nor to stop
    }

    void aValueRunHandsBackItsValueOrItsError() {
        BackgroundWork work;
        std::optional<BackgroundWork::Outcome<int>> good;
        std::optional<BackgroundWork::Outcome<int>> bad;
        work.start<int>([](const std::stop_token&) { return 42; },
                        [&good](BackgroundWork::Outcome<int> outcome) { good = outcome; });
        work.start<int>([](const std::stop_token&) -> int { throw std::runtime_error("Falla del servicio"); },
                        [&bad](BackgroundWork::Outcome<int> outcome) { bad = outcome; });
        QTRY_VERIFY_WITH_TIMEOUT(good && bad, patience);
        QCOMPARE(good->value, std::optional<int>(42));
        QVERIFY(!bad->value);
        QCOMPARE(bad->error, "Falla del servicio");
        QTRY_VERIFY_WITH_TIMEOUT(work.idle(), patience);
    }

    void destroyingItStopsAndJoinsEveryRunAndDeliversNothing() {
        auto ended = std::make_shared<std::atomic<int>>(0);
        int finished = 0;
        bool delivered = false;
        {
            BackgroundWork work([&finished](uint64_t) { ++finished; });
            std::atomic<int> waiting = 0;
            for (int i = 0; i < 2; ++i)
                work.start([&, ended](const std::stop_token& stop, const BackgroundWork::Post& post) {
                    ++waiting;
                    waitForStop(stop);
                    post([&] { delivered = true; });
                    ++*ended;
                });
            // Both bodies hold `waiting` by reference, and it is destroyed before `work`. They
            // must have counted themselves before the block ends.
            QTRY_COMPARE_WITH_TIMEOUT(waiting.load(), 2, patience);
        }
        QCOMPARE(ended->load(), 2); // joined before the destructor returned
        // Gives a call left in the queue its chance to run, so that the zero and false below mean
        // something.
        QCoreApplication::processEvents();
        QCOMPARE(finished, 0);
        QVERIFY(!delivered);
    }
};

QTEST_GUILESS_MAIN(BackgroundWorkTests)
#include "BackgroundWorkTests.moc"
