#include "DoravIVA/Settings/BackgroundTask.h"

namespace DoravIVA {

BackgroundTask::BackgroundTask(QObject* receiver) : relay_(std::make_shared<Relay>()) {
    relay_->receiver = receiver;
}

BackgroundTask::~BackgroundTask() {
    drop();
    const std::lock_guard lock(relay_->mutex);
    relay_->receiver = nullptr;
}

void BackgroundTask::drop() {
    if (running_)
        stop_.request_stop();
    running_ = false;
}

} // namespace DoravIVA
