#include "doraviva-cli/InterruptWatcher.h"

#include "TalvoKit/Platform/ChildProcess.h"
#include "TalvoKit/Platform/ExitCleanup.h"

#include <ctime>
#include <iostream>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DoravIVA {
namespace {

/// Sent by the destructor so that the watcher ends at once instead of at its next poll, which
/// would hold every run of the program up to one interval longer.
constexpr int wakeSignal = SIGUSR1;

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGTSTP, wakeSignal})
        sigaddset(&signals, signal);
    return signals;
}

/// Whether our standard output is a pipe whose reader has gone (`| head` after its lines).
bool outputPipeClosed() {
    struct stat status {};
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode))
        return false;
    pollfd output{STDOUT_FILENO, 0, 0};
    return ::poll(&output, 1, 0) == 1 && (output.revents & POLLERR) != 0;
}

/// A program told twice to stop does so now, and still leaves nothing running or behind.
/// Ctrl-Z: the children lead process groups of their own, which the terminal does not stop, so
/// they are stopped first, then we are; once continued (fg, bg, SIGCONT), they go on too.
void suspend() {
    TalvoKit::ChildProcess::signalAll(SIGSTOP);
    // Sent to this thread, so that it is stopped before it goes on: sent to the process, another
    // thread might take it while this one already continues the children.
    ::raise(SIGSTOP);
    TalvoKit::ChildProcess::signalAll(SIGCONT);
}

[[noreturn]] void exitNow(int signal) {
    TalvoKit::ChildProcess::killAll();
    TalvoKit::ExitCleanup::removeAll();
    ::_exit(128 + signal);
}

} // namespace

InterruptWatcher::InterruptWatcher(std::stop_source source) : source_(std::move(source)) {
    std::signal(SIGPIPE, SIG_IGN);
    const sigset_t signals = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_ = std::jthread([this, signals](const std::stop_token& own) {
        const timespec pollInterval{0, 100'000'000};
        while (!own.stop_requested()) {
            if (!interrupted() && outputPipeClosed())
                noticeClosedOutput();
            const int signal = sigtimedwait(&signals, nullptr, &pollInterval);
            if (signal < 0 || signal == wakeSignal)
                continue;
            if (signal == SIGTSTP) {
                suspend();
                continue;
            }
            if (interrupted())
                exitNow(signal);
            stopBy(signal);
        }
    });
}

InterruptWatcher::~InterruptWatcher() {
    watcher_.request_stop();
    pthread_kill(watcher_.native_handle(), wakeSignal);
    watcher_.join();
}

void InterruptWatcher::flushOutput() {
    std::cout.flush();
    if (!std::cout)
        noticeClosedOutput();
}

void InterruptWatcher::noticeClosedOutput() {
    stopBy(SIGPIPE);
}

void InterruptWatcher::stopBy(int signal) {
    int none = 0;
    stoppedBy_.compare_exchange_strong(none, signal);
    source_.request_stop();
}

int InterruptWatcher::exitStatus(int status) const {
    const int signal = stoppedBy_.load();
    return signal == 0 ? status : 128 + signal;
}

} // namespace DoravIVA
