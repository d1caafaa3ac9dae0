// Throughput of the translator: how close a run against a slow engine comes to the ideal
// schedule, and how much CPU the translator itself spends per run.
//
//   cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/TranslatorBench

#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Translator.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>

namespace {

using namespace TalvoKit;
using namespace std::chrono_literals;

/// The echo engine's answer, given after a fixed delay, as a remote model with a steady latency.
class DelayedEchoBackend : public TranslationBackend {
public:
    explicit DelayedEchoBackend(std::chrono::milliseconds delay) : delay_(delay) {}
    std::string label() const override { return "eco con demora"; }
    std::string complete(const std::string& system, const std::string& prompt,
                         std::stop_token stop) const override {
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, delay_, [] { return false; });
        return echo_.complete(system, prompt, stop);
    }

private:
    std::chrono::milliseconds delay_;
    EchoBackend echo_;
};

std::vector<std::string> subtitleTexts(int count) {
    std::vector<std::string> texts;
    texts.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        switch (i % 4) {
        case 0:
            texts.push_back("Where were you last night, " + std::to_string(i) + "?");
            break;
        case 1:
            texts.push_back("- I was at home.\n- Don't lie to me.");
            texts.back() += std::to_string(i);
            break;
        case 2:
            texts.push_back("⟪0⟫I told you ⟪1⟫everything⟪2⟫ I know. " + std::to_string(i));
            break;
        default:
            texts.push_back(i % 8 == 3 ? "♪ ♪" : "[door slams] Get out! " + std::to_string(i));
        }
    }
    return texts;
}

void DelayedEngineWallTime(benchmark::State& state) {
    const int concurrency = static_cast<int>(state.range(0));
    constexpr int textCount = 2000;
    constexpr int batchSize = 40;
    constexpr auto delay = 100ms;
    std::vector<std::string> texts;
    for (int i = 0; i < textCount; ++i)
        texts.push_back("Subtitle number " + std::to_string(i) + ", with words to translate.");
    const Translator translator(std::make_shared<DelayedEchoBackend>(delay), "inglés", SpanishVariant::neutro,
                                batchSize, 3, concurrency, nullptr);
    const double batches = std::ceil(static_cast<double>(textCount) / batchSize);
    const double ideal = std::ceil(batches / concurrency) * std::chrono::duration<double>(delay).count();

    double worst = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto result = translator.translateAll(texts, [](const TranslationProgress&) {}, {});
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        worst = std::max(worst, elapsed);
        benchmark::DoNotOptimize(result);
    }
    state.counters["ideal_s"] = ideal;
    state.counters["worst_over_ideal"] = worst / ideal;
}
BENCHMARK(DelayedEngineWallTime)
    ->Arg(1)
    ->Arg(3)
    ->Arg(8)
    ->Iterations(3)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void EchoEngineCpuTime(benchmark::State& state) {
    const auto texts = subtitleTexts(10'000);
    const Translator translator(std::make_shared<EchoBackend>(), "inglés", SpanishVariant::rioplatense, 40, 3,
                                static_cast<int>(state.range(0)), nullptr);
    for (auto _ : state) {
        auto result = translator.translateAll(texts, [](const TranslationProgress&) {}, {});
        benchmark::DoNotOptimize(result);
    }
}
// Process CPU time: the batch threads' work (prompts, parsing, checks and the echo engine's own
// parsing) counts, not only the calling thread's.
BENCHMARK(EchoEngineCpuTime)->Arg(1)->Arg(8)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
