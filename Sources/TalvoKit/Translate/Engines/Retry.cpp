#include "TalvoKit/Translate/Engines/Retry.h"

#include "TalvoKit/Translate/Engines/WaitListener.h"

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

std::chrono::seconds pauseAfter(int attempt, std::optional<std::chrono::seconds> requested) {
    const auto fixed = delayAfter(attempt);
    if (!requested)
        return fixed;
    return std::max(fixed, std::min(*requested, longestRequestedWait));
}

std::string spokenWait(std::chrono::seconds wait) {
    const auto count = wait.count();
    const auto roundedUp = [&](long long unit) { return (count + unit - 1) / unit; };
    if (count < 120)
        return std::to_string(count) + (count == 1 ? " segundo" : " segundos");
    if (count < 2LL * 3600)
        return std::to_string(roundedUp(60)) + " minutos";
    return std::to_string(roundedUp(3600)) + " horas";
}

TranslationError waitTooLong(const TranslationError& error, std::chrono::seconds requested) {
    return {"El servicio pidió esperar " + spokenWait(requested) + " antes del próximo pedido (" +
                error.message() + "). Probá de nuevo más tarde.",
            true, requested, error.rateLimited()};
}

void pause(std::chrono::seconds duration, const std::stop_token& stop, const Wait& wait) {
    if (stop.stop_requested())
        return; // a stopped caller runs through its attempts at once: nothing to wait for or show
    // Told even when a stop cuts the wait short, so that a listener never shows a stale wait.
    struct Announcement {
        explicit Announcement(std::chrono::seconds duration) { WaitListener::tell(duration); }
        Announcement(const Announcement&) = delete;
        Announcement& operator=(const Announcement&) = delete;
        ~Announcement() { WaitListener::tell(std::chrono::seconds(0)); }
    } announcement(duration);
    wait(duration, stop);
}

} // namespace TalvoKit::Retry
