#include "TalvoKit/Translate/Engines/Retry.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace TalvoKit::Retry {

void waitUnlessStopped(std::chrono::seconds duration, std::stop_token stop) {
    std::mutex mutex;
    std::condition_variable_any woken;
    std::unique_lock lock(mutex);
    // Nothing but a stop request wakes this wait early; spurious wake-ups are absorbed by the
    // predicate inside wait_for.
    woken.wait_for(lock, std::move(stop), duration, [] { return false; });
}

std::chrono::seconds delayAfter(int attempt) {
    return std::chrono::seconds(1LL << std::clamp(attempt, 0, 4));
}

} // namespace TalvoKit::Retry
