#pragma once

#include <atomic>
#include <csignal>
#include <stop_token>
#include <thread>

namespace DoravIVA {

/// Turns SIGINT (Ctrl-C), SIGTERM and SIGHUP, and a standard output nobody reads any more, into
/// a stop request on `source`, so that a running job is cancelled cleanly instead of killed: its
/// children ended, its folders and half-written output removed. A second signal exits at once,
/// but still kills every child and removes every folder the program knows of. Ctrl-Z (SIGTSTP)
/// stops the children's process groups with the program, and they go on when it does.
///
/// Create it on the main thread before any other thread starts: it blocks these signals for
/// the threads that follow and waits for them on its own; SIGPIPE is ignored, so that a write to
/// a closed pipe fails instead of killing the program.
class InterruptWatcher {
public:
    explicit InterruptWatcher(std::stop_source source);
    ~InterruptWatcher();
    InterruptWatcher(const InterruptWatcher&) = delete;
    InterruptWatcher& operator=(const InterruptWatcher&) = delete;

    /// Whether a signal arrived or the output was closed.
    bool interrupted() const { return source_.stop_requested(); }
    /// Whether the stop came from a closed standard output, which ends the program quietly.
    bool outputClosed() const { return stoppedBy_.load() == SIGPIPE; }
    /// Flushes standard output; a failed write (nobody reads it any more) stops the program.
    void flushOutput();
    /// The program's exit status: 128 + the signal that stopped it (SIGPIPE for a closed
    /// output), or `status` when nothing did.
    int exitStatus(int status) const;

private:
    void stopBy(int signal);
    void noticeClosedOutput();

    std::stop_source source_;
    std::atomic<int> stoppedBy_ = 0;
    std::jthread watcher_;
};

} // namespace DoravIVA
