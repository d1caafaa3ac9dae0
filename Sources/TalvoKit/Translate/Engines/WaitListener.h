#pragma once

#include <chrono>
#include <functional>

namespace TalvoKit {

/// Hears of the pauses the retry loop makes on one thread. While a listener lives, every wait
/// between attempts that `Retry::withBackoff` begins on the thread that made it is told to it
/// with its length, and told again with zero seconds once the wait is over.
///
/// Every engine retries on the thread that called it, so the translator learns that a batch
/// waits for the service without each engine passing a channel through its interface.
class WaitListener {
public:
    using Notice = std::function<void(std::chrono::seconds wait)>;

    explicit WaitListener(Notice notice);
    /// Gives the thread back to the listener it had before.
    ~WaitListener();
    WaitListener(const WaitListener&) = delete;
    WaitListener& operator=(const WaitListener&) = delete;

    /// Tells the current thread's listener, when there is one.
    static void tell(std::chrono::seconds wait);

private:
    Notice notice_;
    WaitListener* previous_;
};

} // namespace TalvoKit
