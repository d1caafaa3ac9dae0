#pragma once

#include <QObject>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

namespace DoravIVA {

/// The one way the application works off the window's thread: the jobs, the probe of a file and
/// the settings' checks. Each run gets a thread and a stop of its own; what it hands back is run,
/// queued and in order, on the thread that made this object.
///
/// `stop` is final for what the run still hands back: nothing it posts is delivered afterwards,
/// so a stopped run changes nothing. Its thread is still joined (on the owner's thread, once it
/// has returned), and `finished` then tells the owner. The destructor stops every run and joins
/// each, so no work outlives its owner; a run must therefore honour its stop promptly (every
/// blocking call of the core takes one).
class BackgroundWork {
public:
    /// Runs a piece of the owner's code on the owner's thread, unless the run is stopped first.
    using Post = std::function<void(std::function<void()>)>;
    using Work = std::function<void(const std::stop_token&, const Post&)>;

    /// What a value-returning run gave: its value, or the description of the error it threw.
    template <class Value> struct Outcome {
        std::optional<Value> value;
        std::string error;
    };

    /// `finished` is called on the owner's thread with the number of each run whose thread has
    /// ended and been joined, stopped runs included.
    explicit BackgroundWork(std::function<void(uint64_t run)> finished = {});
    ~BackgroundWork();
    BackgroundWork(const BackgroundWork&) = delete;
    BackgroundWork& operator=(const BackgroundWork&) = delete;

    /// Starts `work` on a thread of its own and returns the run's number (never 0).
    uint64_t start(Work work);

    /// Starts `work` and hands its outcome to `done` on the owner's thread, unless stopped first.
    template <class Value>
    uint64_t start(std::function<Value(const std::stop_token&)> work,
                   std::function<void(Outcome<Value>)> done) {
        return start(
            [work = std::move(work), done = std::move(done)](const std::stop_token& stop, const Post& post) {
                Outcome<Value> outcome;
                try {
                    outcome.value = work(stop);
                } catch (const std::exception& error) {
                    outcome.error = error.what();
                }
                post([done, outcome = std::move(outcome)]() mutable { done(std::move(outcome)); });
            });
    }

    /// Asks the run to stop and drops whatever it still hands back; nothing for a run that ended.
    void stop(uint64_t run);
    /// Stops the run that `current` holds, if any, and empties it: how an owner drops "the" run
    /// of one kind (the probe, the connection test) before a newer one replaces it.
    void drop(std::optional<uint64_t>& current);
    /// Whether the run's thread has not been joined yet.
    bool isRunning(uint64_t run) const;
    /// Whether no thread is left to join.
    bool idle() const { return runs_.empty(); }

private:
    struct Run {
        uint64_t number = 0;
        bool stopped = false;
        std::jthread thread;
    };

    Run* find(uint64_t run);
    void deliver(uint64_t run, const std::function<void()>& call);
    void reap(uint64_t run);

    /// Lives on the owner's thread and receives every posted call; it dies with this object, and
    /// Qt drops the calls still queued for it then.
    QObject context_;
    std::function<void(uint64_t)> finished_;
    std::list<Run> runs_;
    uint64_t lastRun_ = 0;
};

} // namespace DoravIVA
