#include "DoravIVA/Model/BackgroundWork.h"

#include <QMetaObject>
#include <algorithm>

namespace DoravIVA {

BackgroundWork::BackgroundWork(std::function<void(uint64_t)> finished) : finished_(std::move(finished)) {}

BackgroundWork::~BackgroundWork() {
    // Every run is told first so that they wind down together; then each thread is joined. What
    // they post meanwhile stays queued for `context_` and is dropped with it.
    for (auto& run : runs_)
        run.thread.request_stop();
    runs_.clear();
}

uint64_t BackgroundWork::start(Work work) {
    const uint64_t number = ++lastRun_;
    Run& run = runs_.emplace_back();
    run.number = number;
    run.thread = std::jthread([this, number, work = std::move(work)](const std::stop_token& stop) {
        const Post post = [this, number](std::function<void()> call) {
            QMetaObject::invokeMethod(
                &context_, [this, number, call = std::move(call)] { deliver(number, call); },
                Qt::QueuedConnection);
        };
        work(stop, post);
        // The thread's last act, so that joining it on the owner's thread waits for its return only.
        QMetaObject::invokeMethod(
            &context_, [this, number] { reap(number); }, Qt::QueuedConnection);
    });
    return number;
}

void BackgroundWork::stop(uint64_t run) {
    if (Run* found = find(run)) {
        found->stopped = true;
        found->thread.request_stop();
    }
}

void BackgroundWork::drop(std::optional<uint64_t>& current) {
    if (const auto run = std::exchange(current, std::nullopt))
        stop(*run);
}

bool BackgroundWork::isRunning(uint64_t run) const {
    return std::any_of(runs_.begin(), runs_.end(), [run](const Run& each) { return each.number == run; });
}

BackgroundWork::Run* BackgroundWork::find(uint64_t run) {
    const auto found =
        std::find_if(runs_.begin(), runs_.end(), [run](const Run& each) { return each.number == run; });
    return found == runs_.end() ? nullptr : &*found;
}

void BackgroundWork::deliver(uint64_t run, const std::function<void()>& call) {
    const Run* found = find(run);
    if (found != nullptr && !found->stopped)
        call();
}

void BackgroundWork::reap(uint64_t run) {
    runs_.remove_if([run](const Run& each) { return each.number == run; });
    if (finished_)
        finished_(run);
}

} // namespace DoravIVA
