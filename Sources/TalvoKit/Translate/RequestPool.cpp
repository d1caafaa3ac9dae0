#include "TalvoKit/Translate/RequestPool.h"

#include "TalvoKit/Translate/Engines/WaitListener.h"

#include <algorithm>
#include <functional>

namespace TalvoKit {

RequestPool::RequestPool(const TranslationBackend& backend, std::string system, std::size_t size,
                         const std::stop_token& stop)
    : backend_(backend), system_(std::move(system)), size_(std::max<std::size_t>(size, 1)),
      forwardStop_(stop, std::function<void()>([this] { stop_.request_stop(); })) {
    threads_.reserve(size_);
}

RequestPool::~RequestPool() {
    stop_.request_stop();
    threads_.clear(); // joins
}

void RequestPool::send(std::size_t request, std::string prompt, std::vector<std::string> sources,
                       std::vector<std::string> context) {
    {
        std::lock_guard lock(mutex_);
        work_.push_back({request, std::move(prompt), std::move(sources), std::move(context)});
        ++unanswered_;
        // A thread is started only when every thread has a request already.
        if (unanswered_ > threads_.size() && threads_.size() < size_) {
            const std::size_t thread = threads_.size();
            waits_.emplace_back(0);
            threads_.emplace_back([this, thread] { serve(thread); });
        }
    }
    workArrived_.notify_one();
}

std::optional<RequestPool::Event> RequestPool::next(std::optional<std::chrono::milliseconds> patience) {
    std::unique_lock lock(mutex_);
    const auto arrived = [this] { return !events_.empty(); };
    const bool ready = patience ? eventArrived_.wait_for(lock, stop_.get_token(), *patience, arrived)
                                : eventArrived_.wait(lock, stop_.get_token(), arrived);
    if (stop_.stop_requested())
        return std::nullopt;
    if (!ready)
        return Event{.kind = Event::Kind::idle};
    Event event = std::move(events_.front());
    events_.pop_front();
    return event;
}

void RequestPool::serve(std::size_t thread) {
    const WaitListener listener([this, thread](std::chrono::seconds wait) { noteWait(thread, wait); });
    const std::stop_token stop = stop_.get_token();
    for (;;) {
        std::unique_lock lock(mutex_);
        workArrived_.wait(lock, stop, [this] { return !work_.empty(); });
        if (stop.stop_requested())
            return; // after a stop no request goes out
        Work work = std::move(work_.front());
        work_.pop_front();
        lock.unlock();

        Event event{.kind = Event::Kind::answered, .request = work.request};
        try {
            event.answer = backend_.reply(system_, work.prompt, stop);
            event.check.emplace(work.sources, event.answer.text, event.answer.cut, work.context);
        } catch (...) {
            event.kind = Event::Kind::failed;
            event.error = std::current_exception();
        }
        lock.lock();
        events_.push_back(std::move(event));
        --unanswered_;
        lock.unlock();
        eventArrived_.notify_one();
    }
}

void RequestPool::noteWait(std::size_t thread, std::chrono::seconds wait) {
    {
        std::lock_guard lock(mutex_);
        waits_[thread] = wait;
        events_.push_back({.kind = Event::Kind::waitsChanged,
                           .longestWait = *std::max_element(waits_.begin(), waits_.end())});
    }
    eventArrived_.notify_one();
}

} // namespace TalvoKit
