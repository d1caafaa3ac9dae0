#pragma once

#include "TalvoKit/Translate/AnswerCheck.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

namespace TalvoKit {

/// At most `size` threads that put prompts to one engine, each one request at a time, and check
/// each answer against the lines it was asked for. The owner hands out the work and collects what
/// comes back on its own thread, in the order it comes back, together with every change in how
/// long a request waits for the service between attempts.
///
/// A stop of the owner's token or the pool's destruction ends the pending requests
/// (each engine notices the stop) and no new request goes out; the destructor waits for every
/// thread, so none outlives the pool.
class RequestPool {
public:
    struct Event {
        enum class Kind { answered, failed, waitsChanged, idle };
        Kind kind = Kind::answered;
        /// The number given to `send`; not set for a change of waits.
        std::size_t request = 0;
        TranslationBackend::Reply answer{};
        /// For an answer: what of it may be kept, checked on the pool's thread, so that the owner
        /// does not check the answers of every thread one after another.
        std::optional<AnswerCheck> check{};
        std::exception_ptr error{};
        /// For a change of waits: the longest pause any request sits through from then on; zero
        /// when none waits.
        std::chrono::seconds longestWait{0};
    };

    RequestPool(const TranslationBackend& backend, std::string system, std::size_t size,
                const std::stop_token& stop);
    ~RequestPool();
    RequestPool(const RequestPool&) = delete;
    RequestPool& operator=(const RequestPool&) = delete;

    /// Sends `prompt` with the pool's system text as request number `request`; its answer is
    /// checked against `sources`, the batch's lines in block order, and `context`, the lines the
    /// prompt shows before them. The owner keeps at most `size` requests unanswered at a time.
    void send(std::size_t request, std::string prompt, std::vector<std::string> sources,
              std::vector<std::string> context = {});

    /// Blocks until a request is answered or fails, or the waits change. None once stopped. With
    /// a `patience`, an `idle` event comes once it has passed with nothing else.
    std::optional<Event> next(std::optional<std::chrono::milliseconds> patience = std::nullopt);

private:
    struct Work {
        std::size_t request;
        std::string prompt;
        std::vector<std::string> sources;
        std::vector<std::string> context;
    };

    void serve(std::size_t thread);
    void noteWait(std::size_t thread, std::chrono::seconds wait);

    const TranslationBackend& backend_;
    const std::string system_;
    const std::size_t size_;
    std::stop_source stop_;
    std::stop_callback<std::function<void()>> forwardStop_;

    std::mutex mutex_;
    std::condition_variable_any workArrived_;
    std::condition_variable_any eventArrived_;
    std::deque<Work> work_;                   // guarded by mutex_
    std::deque<Event> events_;                // guarded by mutex_
    std::vector<std::chrono::seconds> waits_; // guarded by mutex_; one per thread
    std::size_t unanswered_ = 0;              // guarded by mutex_
    std::vector<std::jthread> threads_;       // last: joined before anything they use goes
};

} // namespace TalvoKit
