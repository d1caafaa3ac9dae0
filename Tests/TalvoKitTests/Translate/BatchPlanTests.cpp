#include "TalvoKit/Translate/BatchPlan.h"

#include <gtest/gtest.h>
#include <numeric>
#include <vector>

namespace TalvoKit {
namespace {

using Kind = BatchPlan::Kind;
using Batch = BatchPlan::Batch;

std::vector<std::size_t> positions(std::size_t count) {
    std::vector<std::size_t> all(count);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

/// Every batch the plan hands out until it is empty.
std::vector<Batch> drain(BatchPlan& plan) {
    std::vector<Batch> batches;
    while (auto batch = plan.next())
        batches.push_back(*batch);
    return batches;
}

TEST(BatchPlan, CutsThePendingPositionsInOrder) {
    BatchPlan plan({0, 1, 2, 5, 6, 7, 9}, 3);
    EXPECT_EQ(drain(plan),
              (std::vector<Batch>{{{0, 1, 2}, Kind::first}, {{5, 6, 7}, Kind::first}, {{9}, Kind::first}}));
    EXPECT_FALSE(plan.next());
    BatchPlan empty({}, 3);
    EXPECT_FALSE(empty.next());
}

TEST(BatchPlan, LeftOutLinesGoTogetherOnceTheyFillABatchOrNothingElseIsLeft) {
    BatchPlan plan(positions(12), 4);
    EXPECT_EQ(plan.next(), (Batch{{0, 1, 2, 3}, Kind::first}));
    plan.askAgain({2, 1});
    // Two left-out lines do not fill a batch: the first cut goes on.
    EXPECT_EQ(plan.next(), (Batch{{4, 5, 6, 7}, Kind::first}));
    plan.askAgain({6, 5, 7});
    // Five now: a full batch of them goes before the rest of the first cut, in order.
    EXPECT_EQ(plan.next(), (Batch{{1, 2, 5, 6}, Kind::again}));
    EXPECT_EQ(plan.next(), (Batch{{8, 9, 10, 11}, Kind::first}));
    // The last left-out line goes alone once no first batch is left.
    EXPECT_EQ(plan.next(), (Batch{{7}, Kind::again}));
    EXPECT_FALSE(plan.next());
}

TEST(BatchPlan, ABatchThatBroughtNothingIsAskedAgainInHalvesBeforeAnythingElse) {
    BatchPlan plan(positions(10), 5);
    const auto first = plan.next();
    ASSERT_TRUE(first);
    plan.split(*first);
    EXPECT_EQ(
        drain(plan),
        (std::vector<Batch>{{{0, 1}, Kind::half}, {{2, 3, 4}, Kind::half}, {{5, 6, 7, 8, 9}, Kind::first}}));

    // A half that brings nothing back is halved in its turn, ahead of the other half.
    BatchPlan again(positions(4), 4);
    const auto whole = again.next();
    again.split(*whole);
    const auto half = again.next();
    ASSERT_EQ(half, (Batch{{0, 1}, Kind::half}));
    again.split(*half);
    EXPECT_EQ(drain(again), (std::vector<Batch>{{{0}, Kind::half}, {{1}, Kind::half}, {{2, 3}, Kind::half}}));
}

} // namespace
} // namespace TalvoKit
