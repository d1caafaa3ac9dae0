#include "doraviva-cli/InterruptWatcher.h"

#include <csignal>
#include <ctime>
#include <pthread.h>
#include <unistd.h>

namespace DoravIVA {
namespace {

/// Sent by the destructor so that the watcher ends at once instead of at its next poll, which
/// would hold every run of the program up to one interval longer.
constexpr int wakeSignal = SIGUSR1;

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, wakeSignal);
    return signals;
}

} // namespace

InterruptWatcher::InterruptWatcher(std::stop_source source) : source_(std::move(source)) {
    const sigset_t signals = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_ = std::jthread([this, signals](const std::stop_token& own) {
        const timespec pollInterval{0, 100'000'000};
        while (!own.stop_requested()) {
            const int received = sigtimedwait(&signals, nullptr, &pollInterval);
            if (received < 0 || received == wakeSignal)
                continue;
            if (source_.stop_requested())
                _exit(130); // a second interrupt: the user does not want to wait for ffmpeg
            source_.request_stop();
        }
    });
}

InterruptWatcher::~InterruptWatcher() {
    watcher_.request_stop();
    pthread_kill(watcher_.native_handle(), wakeSignal);
    watcher_.join();
}

} // namespace DoravIVA
