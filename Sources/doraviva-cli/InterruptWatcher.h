#pragma once

#include <stop_token>
#include <thread>

namespace DoravIVA {

/// Turns Ctrl-C (SIGINT) and SIGTERM into a stop request on `source`, so that a running job is
/// cancelled cleanly instead of killed. Create it on the main thread before any other thread
/// starts: it blocks both signals for the threads that follow and waits for them on its own.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::stop_source source);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    /// Whether a signal arrived.
    bool interrupted() const { return source_.stop_requested(); }

private:
    std::stop_source source_;
    std::jthread watcher_;
};

} // namespace DoravIVA
