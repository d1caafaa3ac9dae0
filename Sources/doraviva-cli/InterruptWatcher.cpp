#include "doraviva-cli/InterruptWatcher.h"

#include "TalvoKit/Platform/PendingFile.h"

#include <csignal>
#include <ctime>
#include <unistd.h>

namespace DoravIVA {
namespace {

sigset_t interruptSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    return signals;
}

} // namespace

InterruptWatcher::InterruptWatcher(std::stop_source source) : source_(std::move(source)) {
    const sigset_t signals = interruptSignals();
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    watcher_ = std::jthread([this, signals](const std::stop_token& own) {
        const timespec pollInterval{0, 100'000'000};
        while (!own.stop_requested()) {
            if (sigtimedwait(&signals, nullptr, &pollInterval) < 0)
                continue;
            if (source_.stop_requested()) {
                // A second interrupt: the user does not want to wait for ffmpeg. No destructor
                // runs after _exit, so the half-written output goes first.
                TalvoKit::PendingFile::removeAll();
                _exit(130);
            }
            source_.request_stop();
        }
    });
}

InterruptWatcher::~InterruptWatcher() {
    watcher_.request_stop();
    watcher_.join();
}

} // namespace DoravIVA
