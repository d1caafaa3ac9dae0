#pragma once

#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <type_traits>

/// Repeating an operation whose failure may pass, with growing waits between attempts.
namespace TalvoKit::Retry {

/// Waits for `duration` unless `stop` is requested first. The retry loop waits only through one
/// of these, so that tests can count the waits instead of sitting through them.
using Wait = std::function<void(std::chrono::seconds duration, std::stop_token stop)>;

/// The real wait: blocks the calling thread for `duration`, and returns at once when `stop` is
/// (or already was) requested.
void waitUnlessStopped(std::chrono::seconds duration, std::stop_token stop);

/// The pause after failed attempt `attempt` (0-based): 1, 2, 4, 8 and then 16 seconds.
std::chrono::seconds delayAfter(int attempt);

/// The longest pause a service can ask for and be waited for; a service that wants more ends the
/// work with `waitTooLong`, since a run that sits still for longer looks hung.
inline constexpr std::chrono::seconds longestRequestedWait{60};

/// A wait said the way people say it: "45 segundos", "3 minutos", "2 horas", rounded up.
std::string spokenWait(std::chrono::seconds wait);

/// The fatal error that ends work for a service that asked for a wait of `requested`, longer
/// than `longestRequestedWait`; `error` is what the service answered.
TranslationError waitTooLong(const TranslationError& error, std::chrono::seconds requested);

/// The pause after failed attempt `attempt` when the service asked for `requested`: the fixed
/// pause, or the requested one (at most `longestRequestedWait`) when that is longer.
std::chrono::seconds pauseAfter(int attempt, std::optional<std::chrono::seconds> requested);

/// Waits through `wait`, telling the thread's `WaitListener` that it begins and that it ended;
/// nothing at all once `stop` is requested.
void pause(std::chrono::seconds duration, const std::stop_token& stop, const Wait& wait);

/// Runs `operation(attempt)` for attempts 0, 1, … `attempts` − 1 until one succeeds, and returns
/// its result. A fatal `TranslationError` is passed on at once; any other failure is retried after
/// `delayAfter(attempt)`, or after the longer wait a `TranslationError` says the service asked
/// for (see `pauseAfter`), and the last attempt's failure is passed on unchanged. A service that
/// asks for more than `longestRequestedWait` ends the loop at once with `waitTooLong`. No attempts at
/// all fail with a non-fatal "Fallo desconocido". A stop cuts a pending wait short and the next
/// attempt starts at once; noticing the stop is the operation's business.
template <typename Operation>
std::invoke_result_t<Operation&, int> withBackoff(int attempts, Operation&& operation,
                                                  const std::stop_token& stop,
                                                  const Wait& wait = waitUnlessStopped) {
    if (attempts <= 0)
        throw TranslationError("Fallo desconocido", false);
    for (int attempt = 0;; ++attempt) {
        const bool last = attempt + 1 >= attempts;
        std::optional<std::chrono::seconds> requested;
        try {
            return operation(attempt);
        } catch (const TranslationError& error) {
            if (error.fatal())
                throw;
            requested = error.retryAfter();
            if (requested && *requested > longestRequestedWait)
                throw waitTooLong(error, *requested);
            if (last)
                throw;
        } catch (...) {
            if (last)
                throw;
        }
        pause(pauseAfter(attempt, requested), stop, wait);
    }
}

} // namespace TalvoKit::Retry
