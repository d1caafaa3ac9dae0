#include "SettingsTask.h"

namespace DoravIVA {

SettingsTask::SettingsTask(QObject* receiver) : relay_(std::make_shared<Relay>()) {
    relay_->receiver = receiver;
}

SettingsTask::~SettingsTask() {
    drop();
    const std::lock_guard lock(relay_->mutex);
    relay_->receiver = nullptr;
}

void SettingsTask::drop() {
    if (running_)
        stop_.request_stop();
    running_ = false;
}

} // namespace DoravIVA
