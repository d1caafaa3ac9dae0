#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <set>
#include <string>
#include <thread>

/// The local HTTP server the benchmarks talk to: keeps connections alive, as a service does,
/// answers every POST with what `answer` writes and times that work, so that a benchmark can set
/// the client's cost apart from the server's, and counts the client connections it saw. A GET of
/// "/hold" waits until `releaseHeld`, for measuring how fast a stop ends a pending request.
/// (The tests' scripted server records every request and drops idle connections at once: right
/// for checking behaviour, wrong for measuring it.)
class BenchServer {
public:
    using Answer = std::function<void(const httplib::Request&, httplib::Response&)>;

    explicit BenchServer(Answer answer);
    ~BenchServer();
    BenchServer(const BenchServer&) = delete;
    BenchServer& operator=(const BenchServer&) = delete;

    /// "http://127.0.0.1:port" followed by `path`.
    std::string url(const std::string& path) const;
    int port() const { return port_; }
    /// How many distinct client connections sent requests.
    std::size_t connections();
    /// Nanoseconds spent inside `answer`, summed over every request.
    long long handlerNanoseconds() const { return handlerNanoseconds_; }

    /// Blocks until `count` requests in all have reached "/hold".
    void awaitHeld(int count);
    /// Lets the oldest held request go.
    void releaseHeld();

private:
    httplib::Server server_;
    int port_ = 0;
    socket_t listening_ = -1;
    std::thread listener_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::set<int> clientPorts_;
    int held_ = 0;
    int released_ = 0;
    std::atomic<long long> handlerNanoseconds_ = 0;
};
