// Throughput of the translator: how close a run against a slow engine comes to the ideal
// schedule, how many requests imperfect models cost, and how much CPU the translator itself
// spends per run.
//
//   cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/TranslatorBench

#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Translator.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <queue>

namespace {

using namespace TalvoKit;
using namespace std::chrono_literals;

/// The echo engine's answer, given after a fixed delay, as a remote model with a steady latency.
class DelayedEchoBackend : public TranslationBackend {
public:
    explicit DelayedEchoBackend(std::chrono::milliseconds delay) : delay_(delay) {}
    std::string label() const override { return "eco con demora"; }
    std::string send(const std::string& system, const std::string& prompt,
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

/// A model with a steady latency that translates every block except the ones its flaw drops. It
/// logs every request (when it started and ended, which subtitles it carried), so that the
/// schedule those very requests need can be worked out afterwards.
class ScriptedModel : public TranslationBackend {
public:
    enum class Flaw { none, dropsLastBlock, dropsRandomFivePercent };
    using Clock = std::chrono::steady_clock;
    struct Request {
        Clock::time_point start;
        Clock::time_point end;
        std::vector<int> subtitles;
    };

    ScriptedModel(Flaw flaw, std::chrono::milliseconds latency) : flaw_(flaw), latency_(latency) {}
    std::string label() const override { return "modelo con guion"; }

    std::string send(const std::string& /*system*/, const std::string& prompt,
                     std::stop_token stop) const override {
        Request request{Clock::now(), {}, {}};
        const auto blocks =
            BlockProtocol::split(std::string_view(prompt).substr(prompt.rfind(BlockProtocol::header)));
        std::vector<std::pair<long long, std::string>> answer;
        {
            std::lock_guard lock(mutex_);
            for (const auto& [number, text] : blocks) {
                const int subtitle = std::stoi(text.substr(text.find_first_of("0123456789")));
                request.subtitles.push_back(subtitle);
                const int asked = asked_[subtitle]++;
                if (drops(number, static_cast<long long>(blocks.size()), subtitle, asked))
                    ++dropped_;
                else
                    answer.emplace_back(number, "es: " + text);
            }
        }
        std::mutex mutex;
        std::condition_variable_any never;
        std::unique_lock lock(mutex);
        never.wait_for(lock, stop, latency_, [] { return false; });
        request.end = Clock::now();
        std::lock_guard logLock(mutex_);
        log_.push_back(std::move(request));
        return BlockProtocol::build(answer);
    }

    std::size_t requests() const { return log_.size(); }
    int dropped() const { return dropped_; }

    /// The shortest time `concurrency` lanes need for the logged requests at this latency when
    /// each starts as soon as a lane is free and every earlier request carrying one of its
    /// subtitles has ended: what the requests themselves impose, without the translator's gaps.
    double scheduleSeconds(int concurrency) const {
        auto requests = log_;
        std::sort(requests.begin(), requests.end(),
                  [](const Request& a, const Request& b) { return a.start < b.start; });
        std::priority_queue<double, std::vector<double>, std::greater<>> lanes;
        for (int i = 0; i < concurrency; ++i)
            lanes.push(0);
        std::map<int, double> lastEnd;
        const double latency = std::chrono::duration<double>(latency_).count();
        double makespan = 0;
        for (const auto& request : requests) {
            double ready = lanes.top();
            lanes.pop();
            for (const int subtitle : request.subtitles)
                if (const auto found = lastEnd.find(subtitle); found != lastEnd.end())
                    ready = std::max(ready, found->second);
            const double end = ready + latency;
            for (const int subtitle : request.subtitles)
                lastEnd[subtitle] = end;
            lanes.push(end);
            makespan = std::max(makespan, end);
        }
        return makespan;
    }

private:
    bool drops(long long number, long long count, int subtitle, int asked) const {
        switch (flaw_) {
        case Flaw::none:
            return false;
        case Flaw::dropsLastBlock:
            return number == count;
        case Flaw::dropsRandomFivePercent: {
            // The same subtitle asked for the same time is dropped or not whatever the order of
            // the requests, so that runs compare.
            // SplitMix64's finaliser over the pair.
            auto mixed = static_cast<std::uint64_t>(subtitle) * 0x9E3779B97F4A7C15ULL +
                         static_cast<std::uint64_t>(asked) * 0xD1B54A32D192ED03ULL;
            mixed = (mixed ^ (mixed >> 30)) * 0xBF58476D1CE4E5B9ULL;
            mixed = (mixed ^ (mixed >> 27)) * 0x94D049BB133111EBULL;
            return (mixed ^ (mixed >> 31)) % 20 == 0;
        }
        }
        return false;
    }

    Flaw flaw_;
    std::chrono::milliseconds latency_;
    mutable std::mutex mutex_;
    mutable std::map<int, int> asked_;
    mutable int dropped_ = 0;
    mutable std::vector<Request> log_;
};

/// Requests per run against a scripted model, beside the ideal of one request per batch, and the
/// wall time beside the schedule those requests need: 1,000 subtitles, batches of 40, three at a
/// time, 100 ms per answer.
void ImperfectModelRequests(benchmark::State& state) {
    const auto flaw = static_cast<ScriptedModel::Flaw>(state.range(0));
    constexpr int textCount = 1000;
    constexpr int batchSize = 40;
    constexpr int concurrency = 3;
    std::vector<std::string> texts;
    texts.reserve(textCount);
    for (int i = 0; i < textCount; ++i)
        texts.push_back("Subtitle number " + std::to_string(i) + ", with words to translate.");
    const double ideal = std::ceil(static_cast<double>(textCount) / batchSize);

    double worstRequests = 0;
    double droppedThen = 0;
    double worstWallOverSchedule = 0;
    double wall = 0;
    double schedule = 0;
    for (auto _ : state) {
        const auto model = std::make_shared<ScriptedModel>(flaw, std::chrono::milliseconds(100));
        const Translator translator(model, "inglés", SpanishVariant::neutro, batchSize, 3, concurrency,
                                    nullptr);
        const auto start = std::chrono::steady_clock::now();
        auto result = translator.translateAll(texts, [](const TranslationProgress&) {}, {});
        const double elapsed =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        benchmark::DoNotOptimize(result);
        if (static_cast<double>(model->requests()) > worstRequests) {
            worstRequests = static_cast<double>(model->requests());
            droppedThen = model->dropped();
        }
        const double needed = model->scheduleSeconds(concurrency);
        if (elapsed / needed > worstWallOverSchedule) {
            worstWallOverSchedule = elapsed / needed;
            wall = elapsed;
            schedule = needed;
        }
    }
    state.counters["requests"] = worstRequests;
    state.counters["ideal"] = ideal;
    state.counters["dropped"] = droppedThen;
    state.counters["wall_s"] = wall;
    state.counters["schedule_s"] = schedule;
    state.counters["wall_over_schedule"] = worstWallOverSchedule;
}
BENCHMARK(ImperfectModelRequests)
    ->ArgName("model")
    ->Arg(static_cast<int>(ScriptedModel::Flaw::none))
    ->Arg(static_cast<int>(ScriptedModel::Flaw::dropsLastBlock))
    ->Arg(static_cast<int>(ScriptedModel::Flaw::dropsRandomFivePercent))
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
