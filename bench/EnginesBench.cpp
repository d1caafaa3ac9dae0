// 200 translation requests through one engine at concurrency 8 (and 1, for the bare latency) against a local
// server: how many connections the server sees (reuse) and what the engine path costs per request on top of
// the server's own handling time.

#include "BenchServer.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

/// A chat-completions answer of 2000 characters, the size of a batch's translation.
BenchServer::Answer chatAnswer() {
    const std::string answer =
        nlohmann::json{
            {"choices", {{{"message", {{"role", "assistant"}, {"content", std::string(2000, 'a')}}}}}}}
            .dump();
    return [answer](const httplib::Request&, httplib::Response& response) {
        response.set_content(answer, "application/json");
    };
}

void BM_EngineRequests(benchmark::State& state) {
    constexpr int requests = 200;
    const auto concurrency = static_cast<int>(state.range(0));
    BenchServer server(chatAnswer());
    const TalvoKit::OpenAICompatibleBackend engine(server.url("/v1"), "bench-model", "", "Bench", 0.3, 30);
    const std::string system(500, 's');
    const std::string prompt(2000, 'p');

    long long clientNanoseconds = 0;
    long long batches = 0;
    const auto began = Clock::now();
    for (auto _ : state) {
        std::atomic<int> next = 0;
        std::atomic<long long> latency = 0;
        std::vector<std::thread> workers;
        for (int worker = 0; worker < concurrency; ++worker)
            workers.emplace_back([&] {
                while (next.fetch_add(1) < requests) {
                    const auto start = Clock::now();
                    benchmark::DoNotOptimize(engine.complete(system, prompt, {}));
                    latency +=
                        std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
                }
            });
        for (auto& worker : workers)
            worker.join();
        clientNanoseconds += latency.load();
        ++batches;
    }
    const double wallMicros =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count()) /
        static_cast<double>(batches * requests) / 1000.0;
    const double perRequest = static_cast<double>(batches * requests);
    const double clientMicros = static_cast<double>(clientNanoseconds) / perRequest / 1000.0;
    const double serverMicros = static_cast<double>(server.handlerNanoseconds()) / perRequest / 1000.0;
    state.counters["connections"] = static_cast<double>(server.connections());
    // Latency of one call as its caller sees it, and wall time per request of the whole run.
    state.counters["client_us_per_request"] = clientMicros;
    state.counters["wall_us_per_request"] = wallMicros;
    state.counters["server_handler_us_per_request"] = serverMicros;
    state.counters["overhead_us_per_request"] = clientMicros - serverMicros;
    state.counters["requests_per_s"] =
        benchmark::Counter(static_cast<double>(batches * requests), benchmark::Counter::kIsRate);
    state.SetItemsProcessed(batches * requests);
}

// The same 200 requests, one at a time, straight from cpp-httplib's own client over one kept-alive
// connection: the floor that the loopback and the server framework set, to read the engine's
// numbers against.
void BM_PlainHttplibClient(benchmark::State& state) {
    constexpr int requests = 200;
    BenchServer server(chatAnswer());
    httplib::Client client("127.0.0.1", server.port());
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    const std::string body = nlohmann::json{{"model", "bench-model"},
                                            {"temperature", 0.3},
                                            {"stream", false},
                                            {"messages",
                                             {{{"role", "system"}, {"content", std::string(500, 's')}},
                                              {{"role", "user"}, {"content", std::string(2000, 'p')}}}}}
                                 .dump();
    long long batches = 0;
    const auto began = Clock::now();
    for (auto _ : state) {
        for (int request = 0; request < requests; ++request)
            benchmark::DoNotOptimize(client.Post("/v1/chat/completions", body, "application/json"));
        ++batches;
    }
    state.counters["wall_us_per_request"] =
        static_cast<double>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - began).count()) /
        static_cast<double>(batches * requests) / 1000.0;
    state.counters["connections"] = static_cast<double>(server.connections());
}

} // namespace

BENCHMARK(BM_EngineRequests)
    ->ArgName("concurrency")
    ->Arg(8)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

BENCHMARK(BM_PlainHttplibClient)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(1.0);

BENCHMARK_MAIN();
