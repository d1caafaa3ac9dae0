/*
 * Serves batches from three stores: a deque that jumps the queue, a deque of first batches and a
 * sorted set of loose positions. next() removes what it returns, so the caller must hand back
 * whatever still needs an answer. As that refills the stores, an empty result from next() holds
 * only until then.
 */
#include "TalvoKit/Translate/BatchPlan.h"

#include <algorithm>
#include <iterator>

namespace TalvoKit {

// A size of 0 becomes 1, or the loop would never advance.
BatchPlan::BatchPlan(const std::vector<std::size_t>& pending, std::size_t batchSize)
    : batchSize_(std::max<std::size_t>(batchSize, 1)) {
    for (std::size_t start = 0; start < pending.size(); start += batchSize_) {
        const auto end = std::min(pending.size(), start + batchSize_);
        first_.push_back({{pending.begin() + static_cast<std::ptrdiff_t>(start),
                           pending.begin() + static_cast<std::ptrdiff_t>(end)},
                          Kind::first});
    }
}

std::optional<BatchPlan::Batch> BatchPlan::next() {
    if (!halves_.empty()) {
        Batch batch = std::move(halves_.front());
        halves_.pop_front();
        return batch;
    }
    if (leftOut_.size() >= batchSize_)
        return takeLeftOut();
    if (!first_.empty()) {
        Batch batch = std::move(first_.front());
        first_.pop_front();
        return batch;
    }
    if (!leftOut_.empty())
        return takeLeftOut();
    return std::nullopt;
}

bool BatchPlan::queuedAhead(std::size_t position) const {
    return std::any_of(halves_.begin(), halves_.end(), [&](const Batch& batch) {
        // The binary search relies on each batch's positions being ascending.
        return std::binary_search(batch.indices.begin(), batch.indices.end(), position);
    });
}

void BatchPlan::askAgain(const std::vector<std::size_t>& positions) {
    // The set merges repeated positions and keeps them sorted, so batches drawn from it ascend
    // too.
    leftOut_.insert(positions.begin(), positions.end());
}

void BatchPlan::resend(const Batch& batch) {
    halves_.push_front(batch);
}

void BatchPlan::resendWithoutContext(const Batch& batch) {
    Batch plain = batch;
    plain.withoutContext = true;
    halves_.push_front(std::move(plain));
}

void BatchPlan::split(const Batch& batch, std::optional<std::size_t> cutBefore) {
    const std::size_t size = batch.indices.size();
    // Five lines cut by default at 2, giving 2 and 3; a cut at 0 or 5 would leave one part empty,
    // so it is ignored.
    const std::size_t cut = cutBefore && *cutBefore >= 1 && *cutBefore < size ? *cutBefore : size / 2;
    const auto middle = batch.indices.begin() + static_cast<std::ptrdiff_t>(cut);
    // The later part is pushed first so that the earlier one ends up in front.
    halves_.push_front({{middle, batch.indices.end()}, Kind::half, batch.withoutContext});
    halves_.push_front({{batch.indices.begin(), middle}, Kind::half, batch.withoutContext});
}

BatchPlan::Batch BatchPlan::takeLeftOut() {
    const auto end =
        std::next(leftOut_.begin(), static_cast<std::ptrdiff_t>(std::min(batchSize_, leftOut_.size())));
    Batch batch{{leftOut_.begin(), end}, Kind::again};
    leftOut_.erase(leftOut_.begin(), end);
    return batch;
}

} // namespace TalvoKit
