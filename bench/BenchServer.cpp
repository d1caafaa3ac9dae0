/*
 * Runs an HTTP server on a free loopback port, with the accept loop on its own thread, and gathers
 * figures as requests come in. Handlers run on pool threads: the time total is atomic, while the
 * ports and the hold counters share one mutex. Held requests and releases are matched by number
 * through one condition variable, so each counter change is followed by a wake-up.
 */
#include "BenchServer.h"

#include <chrono>
#include <sys/socket.h>

BenchServer::BenchServer(Answer answer) {
    // A kept-alive connection occupies a pool thread until it closes, so 32 clients can be served
    // in parallel.
    server_.new_task_queue = [] { return new httplib::ThreadPool(32); };
    server_.set_keep_alive_max_count(1000000);
    server_.set_keep_alive_timeout(2);
    server_.set_tcp_nodelay(true); // else Nagle and delayed ACKs add 40 ms to every answer
    // httplib listens with a backlog of 5, which drops a burst of parallel first connections:
    // listening again on the same socket raises it.
    server_.set_socket_options([this](socket_t socket) {
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening_ = socket;
    });
    server_.Post(".*", [this, answer = std::move(answer)](const httplib::Request& request,
                                                          httplib::Response& response) {
        const auto start = std::chrono::steady_clock::now();
        answer(request, response);
        handlerNanoseconds_ +=
            std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start)
                .count();
        const std::lock_guard lock(mutex_);
        clientPorts_.insert(request.remote_port);
    });
    server_.Get("/hold", [this](const httplib::Request&, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        // The nth arrival waits for the nth release: after one release, 1 >= 1 frees the first and
        // 1 >= 2 keeps the second.
        const int mine = ++held_;
        changed_.notify_all();
        changed_.wait_for(lock, std::chrono::seconds(5), [&] { return released_ >= mine; });
        response.set_content("late", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    listen(listening_, 256);
    listener_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

BenchServer::~BenchServer() {
    {
        const std::lock_guard lock(mutex_);
        // Exceeds every arrival number, so the join below need not sit out the five-second hold.
        released_ = 1 << 30;
    }
    changed_.notify_all();
    server_.stop();
    listener_.join();
}

std::string BenchServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::size_t BenchServer::connections() {
    const std::lock_guard lock(mutex_);
    return clientPorts_.size();
}

void BenchServer::awaitHeld(int count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return held_ >= count; });
}

void BenchServer::releaseHeld() {
    {
        const std::lock_guard lock(mutex_);
        ++released_;
    }
    changed_.notify_all();
}
