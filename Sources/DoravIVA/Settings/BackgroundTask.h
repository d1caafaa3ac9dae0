#pragma once

#include <QMetaObject>
#include <QObject>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace DoravIVA {

/// Runs one blocking piece of work of the settings (a model listing, a connection test) on a
/// worker thread and hands its outcome back to the main thread, where `receiver` lives.
///
/// The work is never waited for: closing the dialog must not hang on a slow service. Instead
/// the outcome is dropped when `drop()` was called after the start, or when the task (and with it
/// the view) is gone; both also request a stop, so a pending HTTP request ends at once.
class BackgroundTask {
public:
    /// What the work gave: its value, or the description of the error it threw.
    template <class Value> struct Outcome {
        std::optional<Value> value;
        std::string error;
    };

    explicit BackgroundTask(QObject* receiver);
    /// Drops the outcome of the running work, if any.
    ~BackgroundTask();

    BackgroundTask(const BackgroundTask&) = delete;
    BackgroundTask& operator=(const BackgroundTask&) = delete;

    /// Starts `work` on a new thread and calls `done` with its outcome on the main thread,
    /// unless it is dropped first. Starting again drops the earlier run.
    template <class Value>
    void start(std::function<Value(std::stop_token)> work, std::function<void(Outcome<Value>)> done) {
        drop();
        stop_ = std::stop_source();
        const auto relay = relay_;
        std::thread([relay, stop = stop_, work = std::move(work), done = std::move(done)]() mutable {
            Outcome<Value> outcome;
            try {
                outcome.value = work(stop.get_token());
            } catch (const std::exception& error) {
                outcome.error = error.what();
            }
            const std::lock_guard lock(relay->mutex);
            if (relay->receiver == nullptr)
                return;
            // Posted under the lock, so the receiver cannot be destroyed in between; a posted
            // call whose receiver is destroyed later is discarded by Qt.
            QMetaObject::invokeMethod(
                relay->receiver,
                [stop, done = std::move(done), outcome = std::move(outcome)]() mutable {
                    if (!stop.stop_requested())
                        done(std::move(outcome));
                },
                Qt::QueuedConnection);
        }).detach();
        running_ = true;
    }

    /// Forgets the running work: its outcome will not be delivered, and it is asked to stop.
    void drop();

private:
    struct Relay {
        std::mutex mutex;
        QObject* receiver = nullptr;
    };

    std::shared_ptr<Relay> relay_;
    std::stop_source stop_;
    bool running_ = false;
};

} // namespace DoravIVA
