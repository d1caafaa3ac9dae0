/*
 * Feeds progress counts with made-up clock times to an estimator of the time left, and checks
 * apart from that how a duration is worded for the user.
 */
#include "TalvoKit/Job/TimeLeftEstimate.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

using namespace std::chrono_literals;

TEST(TimeLeftEstimate, ComesFromThePaceOnceAFewAnswersReturned) {
    // The clock is read once and the other times are offsets from it, so nothing sleeps and the
    // results are exact.
    const auto start = TimeLeftEstimate::Clock::now();
    TimeLeftEstimate estimate;
    // 50 of 150 were in the cache: settled at once, they say nothing of the pace.
    estimate.record({.total = 150, .done = 50, .cached = 50}, start);
    estimate.record({.total = 150, .done = 60, .cached = 50}, start + 10s);
    estimate.record({.total = 150, .done = 70, .cached = 50}, start + 20s);
    EXPECT_EQ(estimate.remaining(), std::nullopt) << "two answers are not a pace yet";
    estimate.record({.total = 150, .done = 80, .cached = 50}, start + 30s);
    // 80 done less 50 cached is 30 answers in 30 s, so the 70 left need 70 s.
    EXPECT_EQ(estimate.remaining(), 70s);
    // A wait for the service is no answer: the estimate stands until lines come back.
    estimate.record({.total = 150, .done = 80, .cached = 50, .waiting = 20s}, start + 31s);
    EXPECT_EQ(estimate.remaining(), 70s);
    estimate.record({.total = 150, .done = 100, .cached = 50}, start + 100s);
    EXPECT_EQ(estimate.remaining(), 100s) << "50 lines in 100 s: the 50 left need 100 s more";
    estimate.record({.total = 150, .done = 150, .cached = 50}, start + 110s);
    EXPECT_EQ(estimate.remaining(), std::nullopt) << "nothing left to estimate";
}

TEST(TimeLeftEstimate, ReadsAsAUserCountsTime) {
    // Short times round up to tens of seconds (41 to 50), longer ones to the nearest minute: 89 s
    // is 1 min, 90 s is 2. 10,000 s is 166.7 min, so 2 h 47 min.
    const std::vector<std::pair<std::chrono::seconds, std::string>> rows = {
        {0s, "~10 s restantes"},
        {9s, "~10 s restantes"},
        {41s, "~50 s restantes"},
        {55s, "~1 min restantes"},
        {89s, "~1 min restantes"},
        {90s, "~2 min restantes"},
        {180s, "~3 min restantes"},
        {3599s, "~1 h restantes"},
        {4800s, "~1 h 20 min restantes"},
        {7200s, "~2 h restantes"},
        {10'000s, "~2 h 47 min restantes"},
    };
    for (const auto& [remaining, text] : rows)
        EXPECT_EQ(TimeLeftEstimate::describe(remaining), text) << remaining.count();
}

} // namespace
} // namespace TalvoKit
