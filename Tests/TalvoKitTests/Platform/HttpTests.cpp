/*
 * Checks the HTTP client against a real server run inside the test process. Each test starts its
 * own server, sends requests to it and then compares the response or error with what the server
 * recorded. Handlers record a request before they answer or wait, so a test can tell a request
 * that was refused locally from one that got through. Handlers that hold a request open all wait
 * on one flag, which the server's destructor sets so that shutdown need not sit out their delays.
 * The certificate test also needs the openssl program on the PATH.
 */
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Http.h"
#include "TalvoKit/Platform/HttpError.h"

#include <arpa/inet.h>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <httplib.h>
#include <mutex>
#include <netinet/in.h>
#include <set>
#include <spawn.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace TalvoKit {
namespace {
using namespace std::chrono_literals;

// A copy of what arrived, because httplib's request object lives only as long as its handler runs.
struct Seen {
    std::string method;
    std::string path;
    httplib::Headers headers;
    std::string body;
};

/// A cpp-httplib server on 127.0.0.1 and an ephemeral port that records every request and the
/// client port it came from (one port = one connection).
class LocalServer {
public:
    // The implementation can be passed in so that the TLS test gets the same routes from an
    // SSLServer; scheme must then be "https", as url() builds addresses from it.
    explicit LocalServer(
        std::unique_ptr<httplib::Server> implementation = std::make_unique<httplib::Server>(),
        std::string scheme = "http")
        : serverPointer(std::move(implementation)), server(*serverPointer), scheme(std::move(scheme)) {
        // Handlers such as /slow block their thread, and a kept-alive connection occupies one as
        // well, so the pool is larger than the eight client threads used below. httplib takes
        // ownership of the returned pool.
        server.new_task_queue = [] { return new httplib::ThreadPool(24); };
        // High enough that the server does not close a connection for having served too many
        // requests, which would spoil the count of reused connections.
        server.set_keep_alive_max_count(100000);
        server.set_tcp_nodelay(true);
        // Short, so that idle kept-alive connections let the server stop quickly at the end.
        server.set_keep_alive_timeout(1);

        // Status 201 and the X-Reply header differ from httplib's defaults, so a test that sees
        // them knows that this handler answered.
        const auto echo = [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.status = 201;
            response.set_header("X-Reply", "yes");
            response.set_content(request.body, "application/octet-stream");
        };
        server.Get("/echo", echo);
        server.Post("/echo", echo);
        server.Put("/echo", echo);
        server.Delete("/echo", echo);
        server.Get(R"(/status/(\d+))", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // The captured digits become the status. Only 302 also gets a Location, and that
            // target is a real route: a client that followed it would leave a request for
            // /elsewhere in the record.
            response.status = std::stoi(request.matches[1]);
            if (response.status == 302)
                response.set_header("Location", "/elsewhere");
            response.set_content("status body", "text/plain");
        });
        server.Get("/elsewhere", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content("followed", "text/plain");
        });
        // A body that never ends, sent as a chunked stream.
        server.Get("/endless", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // httplib calls the provider again for as long as it returns true, so the stream ends
            // only once a write fails, as when the client hangs up.
            response.set_chunked_content_provider("text/plain", [](size_t, httplib::DataSink& sink) {
                static const std::string chunk(std::size_t{64} * 1024, 'x');
                return sink.write(chunk.data(), chunk.size());
            });
        });
        // A body one byte over the limit, announced with its length.
        server.Get("/oversized", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content(std::string(Http::maximumResponseBytes + 1, 'x'), "text/plain");
        });
        addSlowBodies();
        // Holds the request open until the test ends (or 10 s pass).
        server.Get("/slow", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // wait_for gives up the mutex while it waits, so other handlers can still record
            // requests while this one is held open.
            std::unique_lock lock(mutex);
            changed.wait_for(lock, 10s, [this] { return released; });
            response.set_content("late", "text/plain");
        });

        // The port is bound before the listener thread starts, so url() has the real number from
        // here on. listen_after_bind blocks until stop(), hence its own thread, and the loop below
        // waits until the server accepts work.
        port = server.bind_to_any_port("127.0.0.1");
        listener = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(1ms);
    }

    // The order matters. The flag is set under the mutex so that a waiting handler cannot miss it,
    // and waiters are woken before stop(), or shutdown could take up to their 10 s. The listener
    // is joined last, before the members it uses are destroyed.
    ~LocalServer() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
        server.stop();
        listener.join();
    }

    std::string url(const std::string& path) const {
        return scheme + "://127.0.0.1:" + std::to_string(port) + path;
    }

    // Returns a copy taken under the lock, so the caller can go through it while handlers go on
    // recording.
    std::vector<Seen> requests() {
        std::lock_guard lock(mutex);
        return seen;
    }
    // Counts distinct client ports among recorded requests. A connection that never delivered a
    // request to a handler is not included.
    size_t connections() {
        std::lock_guard lock(mutex);
        return clientPorts.size();
    }
    /// Waits until `count` requests have reached a handler.
    void awaitRequests(size_t count) {
        // Gives up after 10 s without reporting it, so a request that never arrives cannot hang
        // the test.
        std::unique_lock lock(mutex);
        changed.wait_for(lock, 10s, [&] { return seen.size() >= count; });
    }

private:
    /// Bodies that stall, trickle in, or come at once after a long thought.
    void addSlowBodies() {
        // Ten bytes of a longer body, then nothing more until the test ends.
        server.Get("/stalls", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            // Announces 100 bytes but sends only 10. The next call has offset 10 and waits;
            // returning false then breaks off the body.
            response.set_content_provider(100, "text/plain",
                                          [this](size_t offset, size_t, httplib::DataSink& sink) {
                                              if (offset == 0)
                                                  return sink.write("0123456789", 10);
                                              std::unique_lock lock(mutex);
                                              changed.wait_for(lock, 10s, [this] { return released; });
                                              return false;
                                          });
        });
        // A body that trickles in, a byte every 100 ms.
        server.Get("/trickles", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            response.set_content_provider(
                100, "text/plain", [this](size_t offset, size_t, httplib::DataSink& sink) {
                    // One wait does two jobs: it paces the bytes and ends early when the server
                    // shuts down. A byte every 100 ms makes about 10 bytes per second, below the
                    // 16 that the stall test demands.
                    std::unique_lock lock(mutex);
                    if (changed.wait_for(lock, 100ms, [this] { return released; }) || offset >= 100)
                        return false;
                    return sink.write("x", 1);
                });
        });
        // Thinks for a second before the first byte, then answers at once.
        server.Get("/thinks", [this](const httplib::Request& request, httplib::Response& response) {
            record(request);
            std::unique_lock lock(mutex);
            // One second is well over the 300 ms stall window used with this route, so the silence
            // before the first byte is what gets tested.
            changed.wait_for(lock, 1s, [this] { return released; });
            response.set_content("pensado", "text/plain");
        });
    }

    // Handlers call this before they wait on the mutex themselves, since it takes the same lock.
    // The lock is released before the notification, so a woken waiter can take it at once.
    void record(const httplib::Request& request) {
        {
            std::lock_guard lock(mutex);
            seen.push_back({request.method, request.path, request.headers, request.body});
            clientPorts.insert(request.remote_port);
        }
        changed.notify_all();
    }

    // Must be declared before server: members are initialised in declaration order, and the
    // reference is bound to what this pointer owns.
    std::unique_ptr<httplib::Server> serverPointer;
    httplib::Server& server;
    std::string scheme;
    int port = 0;
    std::thread listener;
    std::mutex mutex;
    std::condition_variable changed;
    // Guarded by mutex, like seen and clientPorts. It goes from false to true once, in the
    // destructor, and is not reset.
    bool released = false;
    std::vector<Seen> seen;
    std::set<int> clientPorts;
};

/// A port on 127.0.0.1 where nothing listens.
int closedPort() {
    // The zeroed address leaves the port at 0, which asks the system for any free one. getsockname
    // then reads which it chose, and closing the socket without ever listening leaves a port that
    // refuses connections.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        throw std::runtime_error("cannot bind a port on 127.0.0.1");
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// The marker text keeps a missing header apart from one sent with an empty value.
std::string headerOf(const Seen& request, const std::string& name) {
    const auto found = request.headers.find(name); // httplib compares names without case
    return found == request.headers.end() ? "<absent>" : found->second;
}

TEST(HttpTest, RoundTripsMethodHeadersAndBody) {
    LocalServer server;
    // The length is given because the text has a zero byte in the middle; without it the string
    // would end after the seven characters of {"a":1}. The rest is the zero byte, 0xFF, CR and LF,
    // 11 in all.
    const std::string binary("{\"a\":1}\0\xFF\r\n", 11);
    struct Case {
        std::string method;
        std::string body;
        Http::Headers headers;
    };
    const std::vector<Case> cases = {
        {"GET", "", {{"x-api-key", "k1"}, {"Accept", "application/json"}}},
        {"POST", binary, {{"Content-Type", "application/json"}, {"anthropic-version", "2023-06-01"}}},
        {"POST", "bare", {}},
        {"PUT", "put body", {{"Authorization", "Bearer t"}}},
        {"DELETE", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.method + " " + c.body);
        const Http::Response response = Http::send(
            {.method = c.method, .url = server.url("/echo"), .headers = c.headers, .body = c.body});
        EXPECT_EQ(response.status, 201);
        EXPECT_EQ(response.body, c.body);
        EXPECT_EQ(response.header("x-reply"), "yes");
        EXPECT_EQ(response.header("Content-Type"), "application/octet-stream");

        // Requests go out one at a time here, so the last one recorded belongs to this case.
        const Seen seen = server.requests().back();
        EXPECT_EQ(seen.method, c.method);
        EXPECT_EQ(seen.body, c.body);
        for (const auto& [name, value] : c.headers)
            EXPECT_EQ(headerOf(seen, name), value) << name;
        // libcurl can add "Expect: 100-continue" to a request with a body by itself and then wait
        // for the server's go-ahead, so its absence is checked.
        EXPECT_EQ(headerOf(seen, "Expect"), "<absent>");
        // For a POST without a Content-Type libcurl fills in its form type, which would mislabel
        // the body. The case with the body "bare" is the one that would show it.
        if (c.headers.empty()) {
            EXPECT_EQ(headerOf(seen, "Content-Type"), "<absent>") << "no invented form type";
        }
    }
}

TEST(HttpTest, ReturnsEveryStatusAndNeverFollowsRedirects) {
    LocalServer server;
    // No status is turned into an exception, not even 500: the caller gets the status and body and
    // decides. HttpError is left for failures of the transfer itself.
    for (const int status : {200, 302, 400, 401, 404, 429, 500, 503}) {
        const Http::Response response = Http::send({.url = server.url("/status/" + std::to_string(status))});
        EXPECT_EQ(response.status, status);
        EXPECT_EQ(response.body, "status body");
    }
    for (const auto& seen : server.requests())
        EXPECT_NE(seen.path, "/elsewhere");
}

TEST(HttpTest, TransportFailuresCarryCurlsTextAndNoSecret) {
    LocalServer server;
    const Http::Headers secretHeaders = {{"x-api-key", "SECRET-HEADER"}};
    struct Case {
        std::string url;
        std::chrono::duration<double> timeout;
        int curlCode;
        std::string textPart;
    };
    // The codes are libcurl's: 7 for a refused connection, 28 for a timeout, 1 for a protocol that
    // is not allowed and 3 for a malformed URL, here a port above 65535. The secrets sit in the
    // query, the path and a header, so the check below covers each place from which a message
    // might copy one.
    const std::vector<Case> cases = {
        {"http://127.0.0.1:" + std::to_string(closedPort()) + "/v1?key=SECRET-QUERY", 5s, 7, "connect"},
        {server.url("/slow?key=SECRET-QUERY"), 200ms, 28, "timed out"},
        {"ftp://127.0.0.1/SECRET-QUERY", 5s, 1, "ftp"},
        {"http://127.0.0.1:99999/SECRET-QUERY", 5s, 3, "URL"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        try {
            Http::send({.url = c.url, .headers = secretHeaders, .timeout = c.timeout});
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            const std::string text = error.what();
            EXPECT_EQ(error.curlCode(), c.curlCode) << text;
            EXPECT_NE(text.find(c.textPart), std::string::npos) << text;
            EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
        }
    }
}

/// Runs a program with an argument list and its output discarded; returns its exit status.
int runProgram(std::vector<std::string> arguments) {
    // The pointers lead into the strings of arguments, which is this function's own copy and is
    // not changed after this. posix_spawnp needs the list to end with a null pointer.
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    // Looks the program up on the PATH. A result other than 0 means that no child exists, so there
    // is nothing to wait for and -1 is returned.
    const int spawned = posix_spawnp(&child, argv[0], &quiet, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (spawned != 0)
        return -1;
    int status = 0;
    waitpid(child, &status, 0);
    // A child ended by a signal has no exit status and also gives -1, which real exit statuses, 0
    // to 255, cannot be confused with.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(HttpTest, RefusesAnUntrustedCertificate) {
    const auto folder = Files::temporaryDirectory() / ("http-test-" + Files::newUUID());
    std::filesystem::create_directories(folder);
    const std::string key = folder / "key.pem";
    const std::string certificate = folder / "certificate.pem";
    ASSERT_EQ(runProgram({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                          certificate, "-days", "1", "-subj", "/CN=127.0.0.1", "-addext",
                          "subjectAltName=IP:127.0.0.1"}),
              0);
    {
        // The inner block destroys the server before the folder with its key and certificate is
        // removed.
        LocalServer server(std::make_unique<httplib::SSLServer>(certificate.c_str(), key.c_str()), "https");
        try {
            Http::send(
                {.url = server.url("/echo?key=SECRET-QUERY"), .headers = {{"x-api-key", "SECRET-HEADER"}}});
            ADD_FAILURE() << "a self-signed certificate was trusted";
        } catch (const HttpError& error) {
            EXPECT_EQ(error.curlCode(), 60) << error.what(); // CURLE_PEER_FAILED_VERIFICATION
            EXPECT_NE(std::string(error.what()).find("certificate"), std::string::npos) << error.what();
            EXPECT_EQ(std::string(error.what()).find("SECRET"), std::string::npos);
        }
        // The refusal comes during the TLS handshake, before any HTTP is sent, so neither the
        // query nor the header has left the client.
        EXPECT_TRUE(server.requests().empty());
    }
    std::filesystem::remove_all(folder);
}

TEST(HttpTest, StopEndsAPendingRequestPromptly) {
    LocalServer server;
    std::stop_source stop;
    std::chrono::steady_clock::time_point stoppedAt;
    std::thread stopper([&] {
        // Waits until the handler holds the request, so the stop hits one that is truly pending
        // and not one still to be sent.
        server.awaitRequests(1);
        stoppedAt = std::chrono::steady_clock::now();
        stop.request_stop();
    });
    // With a timeout of 30 s and a handler that waits up to 10 s, an end within the bound below
    // can come only from the stop.
    EXPECT_THROW(Http::send({.url = server.url("/slow"), .timeout = 30s}, stop.get_token()),
                 CancellationError);
    const auto elapsed = std::chrono::steady_clock::now() - stoppedAt;
    stopper.join();
    // The promise is 50 ms; the bound here is loose so that a loaded machine does not fail it.
    EXPECT_LT(elapsed, 500ms);

    // The client is still fully usable afterwards.
    EXPECT_EQ(Http::send({.url = server.url("/echo")}).status, 201);
}

TEST(HttpTest, StopRequestedBeforehandSendsNothing) {
    LocalServer server;
    std::stop_source stop;
    stop.request_stop();
    EXPECT_THROW(Http::send({.method = "POST", .url = server.url("/echo"), .body = "x"}, stop.get_token()),
                 CancellationError);
    EXPECT_EQ(server.connections(), 0U);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTest, InvalidMethodOrHeaderIsRefusedBeforeSending) {
    LocalServer server;
    // A line break in the method or in a header value would let the text add header lines of its
    // own, and a space is not allowed in a header name. Such input is the caller's mistake, so it
    // is reported as std::invalid_argument and not as an HttpError.
    EXPECT_THROW(Http::send({.method = "GET /x HTTP/1.1\r\nHost: a", .url = server.url("/echo")}),
                 std::invalid_argument);
    EXPECT_THROW(Http::send({.url = server.url("/echo"), .headers = {{"X-A", "v\r\nX-Injected: 1"}}}),
                 std::invalid_argument);
    EXPECT_THROW(Http::send({.url = server.url("/echo"), .headers = {{"X A", "v"}}}), std::invalid_argument);
    EXPECT_TRUE(server.requests().empty());
}

TEST(HttpTest, ReusesConnectionsAcrossRequestsAndThreads) {
    LocalServer server;
    // One after another, so each request finds the previous connection idle and 20 requests use a
    // single one.
    for (int i = 0; i < 20; ++i)
        ASSERT_EQ(Http::send({.url = server.url("/echo")}).status, 201);
    EXPECT_EQ(server.connections(), 1U);

    // Atomic because eight threads add to it.
    std::atomic<int> good = 0;
    {
        // The block exists for its end: each jthread joins when the vector is destroyed, so the
        // counts below are read after the last request is done.
        std::vector<std::jthread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i) {
                    // Each body is unique, so an answer delivered to the wrong thread would not
                    // match. t is captured by value because the loop goes on changing it.
                    const std::string body = "thread " + std::to_string(t) + " request " + std::to_string(i);
                    const Http::Response response =
                        Http::send({.method = "POST", .url = server.url("/echo"), .body = body});
                    if (response.status == 201 && response.body == body)
                        ++good;
                }
            });
    }
    // Eight threads with 25 requests each make 200, and the 20 sent before bring the record to
    // 220. The limit of 12 connections leaves some room above one per thread but is far from one
    // per request.
    EXPECT_EQ(good, 200);
    EXPECT_EQ(server.requests().size(), 220U);
    EXPECT_LE(server.connections(), 12U) << "200 requests from 8 threads";
}

TEST(HttpTest, LargeBodiesArriveIntact) {
    LocalServer server;
    // Seven bytes over 8 MiB, so the size is no multiple of a usual buffer and the last, partial
    // piece is tested too. The fill below varies by position, so a lost, repeated or swapped block
    // would change the content even where the size still matched.
    std::string body(8 * 1024 * 1024 + 7, '\0');
    for (size_t i = 0; i < body.size(); ++i)
        body[i] = static_cast<char>((i * 2654435761U) >> 13);
    const Http::Response response = Http::send({.method = "POST", .url = server.url("/echo"), .body = body});
    EXPECT_EQ(response.status, 201);
    EXPECT_EQ(response.body.size(), body.size());
    // Compares inside EXPECT_TRUE so that a failure does not print two bodies of 8 MiB.
    EXPECT_TRUE(response.body == body);
}

TEST(HttpTest, AResponseTooLargeToTakeInEndsTheRequest) {
    LocalServer server;
    // The two paths cross the limit differently: /endless announces no length, so only counting
    // the bytes as they arrive can end it, while /oversized states a length one byte too large.
    for (const char* path : {"/endless", "/oversized"}) {
        try {
            Http::send({.url = server.url(path), .timeout = 30s});
            ADD_FAILURE() << path;
        } catch (const HttpError& error) {
            EXPECT_TRUE(error.isOversizedResponse()) << path << ": " << error.what();
        }
    }
    // Exactly at the limit is still an answer.
    std::string body(Http::maximumResponseBytes, 'b');
    EXPECT_EQ(Http::send({.method = "POST", .url = server.url("/echo"), .body = body}).body.size(),
              body.size());
}

TEST(HttpTest, ABodyThatStallsOrTricklesInIsEndedLongBeforeTheTimeout) {
    LocalServer server;
    // One path goes silent after 10 bytes, the other keeps sending at about 10 bytes per second.
    // Both stay under 16 bytes per second for longer than the 300 ms window, so both must end as a
    // stall, long before the 60 s timeout. A stall is not a missing connection, since part of the
    // answer has come.
    for (const char* path : {"/stalls", "/trickles"}) {
        SCOPED_TRACE(path);
        try {
            Http::send(
                {.url = server.url(path), .timeout = 60s, .stallWindow = 300ms, .stallBytesPerSecond = 16});
            ADD_FAILURE() << "no error";
        } catch (const HttpError& error) {
            EXPECT_TRUE(error.isStall()) << error.what();
            EXPECT_FALSE(error.isNoConnection());
            EXPECT_EQ(std::string(error.what()),
                      "la respuesta dejó de llegar: menos de 16 bytes por segundo");
        }
    }
}

TEST(HttpTest, AServerThatThinksBeforeItsFirstByteHasNotStalled) {
    LocalServer server;
    // The handler is silent for 1 s, over three times the window, so this passes only if time
    // before the first byte does not count as a stall.
    const auto response = Http::send(
        {.url = server.url("/thinks"), .timeout = 30s, .stallWindow = 300ms, .stallBytesPerSecond = 16});
    EXPECT_EQ(response.body, "pensado");
}

TEST(HttpTest, OnlyAnAddressNobodyAnswersAtIsNoConnection) {
    LocalServer server;
    // Returns the error, or an empty optional if the request succeeded. Both returns name the
    // optional type because a lambda without a stated return type needs them to agree.
    const auto failureAt = [](const std::string& url, std::chrono::duration<double> timeout) {
        try {
            Http::send({.url = url, .timeout = timeout});
        } catch (const HttpError& error) {
            return std::optional<HttpError>(error);
        }
        return std::optional<HttpError>();
    };
    const auto refused = failureAt("http://127.0.0.1:" + std::to_string(closedPort()) + "/", 5s);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->isNoConnection());
    // The server accepts this connection and then holds the request past the 200 ms timeout, so a
    // timeout alone must not be taken for an unreachable address.
    const auto late = failureAt(server.url("/slow"), 200ms);
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->isNoConnection()) << "a connection was made";
}

} // namespace
} // namespace TalvoKit
