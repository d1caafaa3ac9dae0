#pragma once

// A local HTTP server for the engine tests: listens on 127.0.0.1 at an ephemeral port, records
// every request it receives and answers with scripted responses.

#include "TalvoKit/Translate/Engines/Retry.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <utility>
#include <vector>

namespace TalvoKit::Testing {

struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    /// Keep the request open until the server is torn down.
    bool hold = false;
};

struct Received {
    std::string method;
    /// Path and query exactly as the client wrote them.
    std::string target;
    httplib::Headers headers;
    std::string body;

    std::optional<std::string> header(const std::string& name) const {
        // httplib compares header names without regard to case.
        const auto found = headers.find(name);
        if (found == headers.end())
            return std::nullopt;
        return found->second;
    }
};

class ScriptedServer {
public:
    ScriptedServer() {
        server.new_task_queue = [] { return new httplib::ThreadPool(48); };
        server.set_keep_alive_max_count(100000);
        // An idle kept-alive connection holds its server thread until this runs out, and the
        // server's teardown waits for every thread: close idle connections almost at once.
        server.set_keep_alive_timeout(0);
        server.set_tcp_nodelay(true); // else Nagle holds the body back behind the headers
        const auto handle = [this](const httplib::Request& request, httplib::Response& response) {
            serve(request, response);
        };
        server.Get(".*", handle);
        server.Post(".*", handle);
        // httplib listens with a backlog of 5: a burst of parallel first connections overflows it
        // and the kernel's SYN retry costs a second. Listening again on the same socket raises it.
        server.set_socket_options([this](socket_t socket) {
            const int on = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            listening = socket;
        });
        port = server.bind_to_any_port("127.0.0.1");
        listen(listening, 256);
        listener = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    ~ScriptedServer() { stop(); }

    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    /// Stops listening: afterwards the port refuses connections.
    void stop() {
        {
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (listener.joinable()) {
            server.stop();
            listener.join();
        }
    }

    /// "http://127.0.0.1:port" followed by `path`.
    std::string url(const std::string& path = "") const {
        return "http://127.0.0.1:" + std::to_string(port) + path;
    }

    /// Answers in turn; the last one is repeated for every further request.
    void script(std::vector<Answer> answers) {
        std::lock_guard lock(mutex);
        scripted = std::move(answers);
        reply = nullptr;
    }

    /// Answers every request with what `make` returns for it.
    void answerWith(std::function<Answer(const Received&)> make) {
        std::lock_guard lock(mutex);
        reply = std::move(make);
    }

    /// An OpenAI-compatible engine that passes its start-up check and then holds every
    /// translation request until the server stops: a run that can only end by being stopped.
    void holdTranslations() {
        answerWith([](const Received& request) -> Answer {
            if (request.body.find("PONG") != std::string::npos)
                return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
            return {.hold = true};
        });
    }

    std::vector<Received> received() const {
        std::lock_guard lock(mutex);
        return requests;
    }

    std::size_t requestCount() const {
        std::lock_guard lock(mutex);
        return requests.size();
    }

    /// How many distinct client connections sent requests.
    std::size_t connectionCount() const {
        std::lock_guard lock(mutex);
        return connections.size();
    }

    /// Blocks until at least `count` requests arrived (or five seconds passed).
    bool waitForRequests(std::size_t count) const {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return requests.size() >= count; });
    }

private:
    void serve(const httplib::Request& request, httplib::Response& response) {
        Received seen{request.method, request.target, request.headers, request.body};
        std::unique_lock lock(mutex);
        connections.insert(request.remote_port);
        requests.push_back(seen);
        Answer answer;
        if (reply) {
            const auto make = reply;
            lock.unlock();
            answer = make(seen);
            lock.lock();
        } else if (!scripted.empty()) {
            answer = scripted[std::min(next, scripted.size() - 1)];
            ++next;
        }
        changed.notify_all();
        if (answer.hold)
            changed.wait(lock, [&] { return stopping; });
        response.status = answer.status;
        response.set_content(answer.body, answer.contentType);
    }

    httplib::Server server;
    int port = 0;
    socket_t listening = -1;
    std::thread listener;
    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool stopping = false;
    std::vector<Answer> scripted;
    std::size_t next = 0;
    std::function<Answer(const Received&)> reply;
    std::vector<Received> requests;
    std::set<int> connections;
};

/// A retry wait that records the pauses instead of sitting through them.
struct WaitLog {
    std::shared_ptr<std::vector<long long>> seconds = std::make_shared<std::vector<long long>>();

    TalvoKit::Retry::Wait wait() const {
        return [log = seconds](std::chrono::seconds duration, std::stop_token) {
            log->push_back(duration.count());
        };
    }
};

} // namespace TalvoKit::Testing
