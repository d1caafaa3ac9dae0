// The HTTP client against a local cpp-httplib server: connection reuse and per-request overhead
// at concurrency 8, and how fast a stop ends a pending request.

#include "BenchServer.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Http.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <thread>

namespace {
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Must be divisible by the thread count, since each thread sends the integer quotient: 200 / 8 =
// 25. With a remainder, fewer requests would go out than are counted.
constexpr int requestsPerRound = 200;

/// A little work per request: the request body repeated into an answer of about 1000 bytes.
void work(const httplib::Request& request, httplib::Response& response) {
    std::string body;
    body.reserve(1024);
    body += R"({"content":[{"type":"text","text":")";
    // The request body must not be empty, or this never ends. With the 17 characters sent below,
    // the 35-character opening grows by 57 copies to 1004, and the closing makes 1008, within the
    // reserve.
    while (body.size() < 1000)
        body += request.body;
    body += "\"}]}";
    response.set_content(body, "application/json");
}

/// Runs rounds of 200 requests from `state.range(0)` threads through the sender and sets the counters.
template <typename MakeSender> void runRounds(benchmark::State& state, MakeSender makeSender) {
    BenchServer server(work);
    std::atomic<long long> clientNanoseconds = 0;
    long long requests = 0;
    const int threadCount = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::vector<std::jthread> threads;
        for (int t = 0; t < threadCount; ++t)
            threads.emplace_back([&] {
                // Made inside the thread, so that senders are not shared between threads and their
                // set-up stays out of the latency.
                auto sendOne = makeSender(server);
                for (int i = 0; i < requestsPerRound / threadCount; ++i) {
                    const auto start = Clock::now();
                    // The raw string sends the backslash escape as it stands, so the body can be
                    // pasted into the JSON answer unchanged.
                    const int status = sendOne(R"(tradu\u00ed esto )");
                    // Adds raw clock ticks, which are nanoseconds in libstdc++ and libc++; the
                    // division by 1000 below relies on that.
                    clientNanoseconds += (Clock::now() - start).count();
                    if (status != 200)
                        std::abort();
                }
            });
        // Destroying the jthreads joins them, so the round ends only when its last request has
        // been answered.
        threads.clear();
        requests += requestsPerRound;
    }
    // Latencies of parallel threads are summed, so this is the mean time of one call, not the
    // elapsed time per request.
    const double client = static_cast<double>(clientNanoseconds) / static_cast<double>(requests) / 1000.0;
    const double handler =
        static_cast<double>(server.handlerNanoseconds()) / static_cast<double>(requests) / 1000.0;
    state.counters["requests"] = static_cast<double>(requests);
    state.counters["connections"] = static_cast<double>(server.connections());
    state.counters["client_us_per_req"] = client;
    state.counters["server_handler_us_per_req"] = handler;
    state.counters["overhead_us_per_req"] = client - handler;
    state.counters["req_per_s"] =
        benchmark::Counter(static_cast<double>(requests), benchmark::Counter::kIsRate);
}

void BM_Http200Requests(benchmark::State& state) {
    runRounds(state, [](BenchServer& server) {
        return [url = server.url("/work")](const std::string& body) {
            return TalvoKit::Http::send(
                       {.method = "POST",
                        .url = url,
                        .headers = {{"Content-Type", "application/json"}, {"x-api-key", "k"}},
                        .body = body,
                        .timeout = 30s})
                .status;
        };
    });
}
BENCHMARK(BM_Http200Requests)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The floor: one kept-alive cpp-httplib client per thread, no shared engine.
void BM_BaselineHttplibClient200Requests(benchmark::State& state) {
    runRounds(state, [](BenchServer& server) {
        auto client = std::make_shared<httplib::Client>("127.0.0.1", server.port());
        client->set_keep_alive(true);
        client->set_tcp_nodelay(true);
        return [client](const std::string& body) {
            const auto result = client->Post("/work", {{"x-api-key", "k"}}, body, "application/json");
            // A transport failure has no status; -1 makes the caller abort instead of timing a
            // failed request.
            return result ? result->status : -1;
        };
    });
}
BENCHMARK(BM_BaselineHttplibClient200Requests)
    ->ArgName("threads")
    ->Arg(1)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Time from request_stop() to the pending call having thrown CancellationError.
void BM_StopEndsPendingRequest(benchmark::State& state) {
    BenchServer server(work);
    int round = 0;
    double worst = 0;
    for (auto _ : state) {
        std::stop_source stop;
        Clock::time_point stoppedAt;
        // The capture is evaluated here, before the thread starts. The server's arrival count is
        // never reset, so round n waits for the nth arrival.
        std::jthread stopper([&, target = ++round] {
            server.awaitHeld(target);
            stoppedAt = Clock::now();
            stop.request_stop();
        });
        try {
            TalvoKit::Http::send({.url = server.url("/hold"), .timeout = 30s}, stop.get_token());
            // Reached only if the call returns normally, which would leave no cancellation to
            // time.
            std::abort();
        } catch (const TalvoKit::CancellationError&) {
        }
        // Taken before the join, so that the stopper's own ending is not measured; the join then
        // makes its write to stoppedAt visible here.
        const auto ended = Clock::now();
        stopper.join();
        const double seconds = std::chrono::duration<double>(ended - stoppedAt).count();
        worst = std::max(worst, seconds);
        state.SetIterationTime(seconds);
        // Frees the server thread still waiting for this round. Otherwise abandoned holds would
        // pile up in the pool and could delay later rounds.
        server.releaseHeld();
    }
    state.counters["worst_ms"] = worst * 1000.0;
}
BENCHMARK(BM_StopEndsPendingRequest)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

BENCHMARK_MAIN();
