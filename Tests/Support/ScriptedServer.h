#pragma once

#include "Support/WaitLog.h"

#include <condition_variable>
#include <functional>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace TalvoKit::Testing {

/// What the server answers to one request.
struct Answer {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    /// Keep the request open until the server is torn down.
    bool hold = false;
    /// Further response header lines, such as Retry-After.
    std::vector<std::pair<std::string, std::string>> headers{};
    /// Stream a body without end (as chunks, until the client gives up) instead of `body`.
    bool endless = false;
    /// Send only this many bytes of `body` (its whole length announced), then close the
    /// connection: a body cut short.
    std::optional<std::size_t> cutAfter{};
    /// Send only this many bytes of `body` (its whole length announced), then nothing more until
    /// the client gives up or the server is torn down: a body that stalled.
    std::optional<std::size_t> stallAfter{};
};

/// One request as the server received it.
struct Received {
    std::string method;
    /// Path and query exactly as the client wrote them.
    std::string target;
    httplib::Headers headers;
    std::string body;

    /// The value of the header with this name, compared without regard to case.
    std::optional<std::string> header(const std::string& name) const;
};

/// A local HTTP server for the engine tests: listens on 127.0.0.1 at an ephemeral port, records
/// every request it receives and answers with scripted responses. (The engine tests also use
/// its companion `WaitLog`, which this header brings along.)
class ScriptedServer {
public:
    ScriptedServer();
    ~ScriptedServer();
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    /// Stops listening: afterwards the port refuses connections, and every held request ends.
    void stop();

    /// "http://127.0.0.1:port" followed by `path`.
    std::string url(const std::string& path = "") const;

    /// Answers in turn; the last one is repeated for every further request.
    void script(std::vector<Answer> answers);
    /// Answers every request with what `make` returns for it.
    void answerWith(std::function<Answer(const Received&)> make);
    /// An OpenAI-compatible engine that passes its start-up check and then holds every
    /// translation request until the server stops: a run that can only end by being stopped.
    void holdTranslations();

    std::vector<Received> received() const;
    std::size_t requestCount() const;
    /// How many distinct client connections sent requests.
    std::size_t connectionCount() const;
    /// Blocks until at least `count` requests arrived (or five seconds passed).
    bool waitForRequests(std::size_t count) const;

private:
    void serve(const httplib::Request& request, httplib::Response& response);
    /// The start of `answer`'s body, as its `cutAfter` or `stallAfter` says.
    void sendPartly(httplib::Response& response, const Answer& answer);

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

} // namespace TalvoKit::Testing
