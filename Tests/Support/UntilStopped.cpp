/*
 * Waits on a condition that is never true, so only the stop token, already stopped or stopped
 * later, ends the wait.
 */
#include "Support/UntilStopped.h"

#include "TalvoKit/Platform/CancellationError.h"

#include <condition_variable>
#include <mutex>

namespace TalvoKit::Testing {

void blockUntilStopped(const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any never;
    std::unique_lock lock(mutex);
    never.wait(lock, stop, [] { return false; });
    throw CancellationError();
}

} // namespace TalvoKit::Testing
