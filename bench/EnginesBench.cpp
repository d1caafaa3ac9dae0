// 200 translation requests through one engine at concurrency 8 (and 1, for the bare latency) against a local
// server: how many connections the server sees (reuse) and what the engine path costs per request on top of
// the server's own handling time.

#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <chrono>
#include <httplib.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sys/socket.h>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class BenchServer {
public:
    BenchServer() {
        server.new_task_queue = [] { return new httplib::ThreadPool(16); };
        server.set_keep_alive_max_count(100000);
        server.set_keep_alive_timeout(2);
        server.set_tcp_nodelay(true); // else Nagle holds the body back behind the headers
        server.set_socket_options([this](socket_t socket) {
            const int on = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
            listening = socket;
        });
        const std::string answer =
            nlohmann::json{
                {"choices", {{{"message", {{"role", "assistant"}, {"content", std::string(2000, 'a')}}}}}}}
                .dump();
        server.Post(".*", [this, answer](const httplib::Request& request, httplib::Response& response) {
            const auto start = Clock::now();
            {
                std::lock_guard lock(mutex);
                ports.insert(request.remote_port);
            }
            response.set_content(answer, "application/json");
            handling += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
        });
        port = server.bind_to_any_port("127.0.0.1");
        listen(listening, 256); // httplib's backlog of 5 drops parallel first connections
        listener = std::thread([this] { server.listen_after_bind(); });
        while (!server.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~BenchServer() {
        server.stop();
        listener.join();
    }

    std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/v1"; }
    std::size_t connections() {
        std::lock_guard lock(mutex);
        return ports.size();
    }

    std::atomic<long long> handling = 0; // nanoseconds inside the handler, summed

private:
    httplib::Server server;
    socket_t listening = -1;
    int port = 0;
    std::thread listener;
    std::mutex mutex;
    std::set<int> ports;
};

void BM_EngineRequests(benchmark::State& state) {
    constexpr int requests = 200;
    const auto concurrency = static_cast<int>(state.range(0));
    BenchServer server;
    const TalvoKit::OpenAICompatibleBackend engine(server.url(), "bench-model", "", "Bench", 0.3, 30);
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
    const double serverMicros = static_cast<double>(server.handling.load()) / perRequest / 1000.0;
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
    BenchServer server;
    httplib::Client client(server.url().substr(0, server.url().size() - 3));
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
