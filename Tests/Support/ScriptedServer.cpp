#include "Support/ScriptedServer.h"

#include <chrono>
#include <sys/socket.h>

namespace TalvoKit::Testing {

std::optional<std::string> Received::header(const std::string& name) const {
    // httplib compares header names without regard to case.
    const auto found = headers.find(name);
    if (found == headers.end())
        return std::nullopt;
    return found->second;
}

ScriptedServer::ScriptedServer() {
    // A held request occupies its pool thread, so the pool size bounds how many can be open at
    // once. httplib takes ownership of the queue.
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
        // A callback of our own replaces httplib's default socket options, so address reuse is set
        // here.
        const int on = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        listening = socket;
    });
    // Binding runs the callback above, which is how the listen call below gets its descriptor.
    port = server.bind_to_any_port("127.0.0.1");
    listen(listening, 256);
    listener = std::thread([this] { server.listen_after_bind(); });
    // httplib's stop acts only on a running server, so a stop before this point could leave the
    // join waiting forever.
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptedServer::~ScriptedServer() {
    stop();
}

void ScriptedServer::stop() {
    {
        // The flag is set and announced before joining, because the listener thread ends only
        // after the pool threads do, held ones included. A second call finds the thread no longer
        // joinable and skips the join.
        std::lock_guard lock(mutex);
        stopping = true;
    }
    changed.notify_all();
    if (listener.joinable()) {
        server.stop();
        listener.join();
    }
}

std::string ScriptedServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void ScriptedServer::script(std::vector<Answer> answers) {
    std::lock_guard lock(mutex);
    scripted = std::move(answers);
    // serve prefers the function to the list, so one left in place would hide the new script.
    reply = nullptr;
}

void ScriptedServer::answerWith(std::function<Answer(const Received&)> make) {
    std::lock_guard lock(mutex);
    reply = std::move(make);
}

void ScriptedServer::holdTranslations() {
    answerWith([](const Received& request) -> Answer {
        if (request.body.find("PONG") != std::string::npos)
            return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
        return {.hold = true};
    });
}

std::vector<Received> ScriptedServer::received() const {
    std::lock_guard lock(mutex);
    return requests;
}

std::size_t ScriptedServer::requestCount() const {
    std::lock_guard lock(mutex);
    return requests.size();
}

std::size_t ScriptedServer::connectionCount() const {
    std::lock_guard lock(mutex);
    return connections.size();
}

bool ScriptedServer::waitForRequests(std::size_t count) const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return requests.size() >= count; });
}

void ScriptedServer::serve(const httplib::Request& request, httplib::Response& response) {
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
    for (const auto& [name, value] : answer.headers)
        response.set_header(name, value);
    if (answer.endless)
        response.set_chunked_content_provider(answer.contentType, [](size_t, httplib::DataSink& sink) {
            static const std::string chunk(std::size_t{64} * 1024, ' ');
            return sink.write(chunk.data(), chunk.size());
        });
    else if (answer.cutAfter || answer.stallAfter)
        sendPartly(response, answer);
    else
        response.set_content(answer.body, answer.contentType);
}

void ScriptedServer::sendPartly(httplib::Response& response, const Answer& answer) {
    const std::size_t sent =
        std::min(answer.cutAfter.value_or(answer.stallAfter.value_or(0)), answer.body.size());
    const bool stall = answer.stallAfter.has_value();
    response.set_content_provider(
        answer.body.size(), answer.contentType,
        [this, body = answer.body, sent, stall](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset < sent)
                return sink.write(body.data() + offset, sent - offset);
            if (stall) {
                // Nothing more comes; the client's own limits end the wait, or the teardown.
                // A client that left is only seen by looking, now and then.
                std::unique_lock lock(mutex);
                while (!stopping && sink.is_writable())
                    changed.wait_for(lock, std::chrono::milliseconds(100));
            }
            return false; // httplib closes the connection
        });
}

} // namespace TalvoKit::Testing
