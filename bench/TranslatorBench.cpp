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
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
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
    enum class Flaw { none, dropsLastBlock, dropsRandomFivePercent, mergesAndRenumbers };
    using Clock = std::chrono::steady_clock;
    struct Request {
        Clock::time_point start;
        Clock::time_point end;
        std::vector<int> subtitles;
    };

    ScriptedModel(Flaw flaw, std::chrono::milliseconds latency) : flaw_(flaw), latency_(latency) {}
    std::string label() const override { return "modelo con guion"; }

    Reply send(const std::string& /*system*/, const std::string& prompt,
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
            if (flaw_ == Flaw::mergesAndRenumbers)
                mergeAndRenumber(answer, request.subtitles.front(), asked_[request.subtitles.front()]);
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
    int merged() const { return merged_; }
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
    /// In two answers of five (chosen by a hash of the batch's first subtitle and how often it
    /// was asked), two neighbouring blocks come back as one and the blocks after it are
    /// renumbered, as models do when two subtitles read as one sentence.
    void mergeAndRenumber(std::vector<std::pair<long long, std::string>>& answer, int first,
                          int asked) const {
        const auto hash = mixed(first, asked);
        if (answer.size() < 2 || hash % 5 >= 2)
            return;
        const std::size_t at = (hash >> 8) % (answer.size() - 1);
        answer[at].second += " " + answer[at + 1].second.substr(4);
        answer.erase(answer.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        for (std::size_t k = 0; k < answer.size(); ++k)
            answer[k].first = static_cast<long long>(k + 1);
        ++merged_;
    }

    /// SplitMix64's finaliser over the pair.
    static std::uint64_t mixed(int a, int b) {
        auto value = static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ULL +
                     static_cast<std::uint64_t>(b) * 0xD1B54A32D192ED03ULL;
        value = (value ^ (value >> 30)) * 0xBF58476D1CE4E5B9ULL;
        value = (value ^ (value >> 27)) * 0x94D049BB133111EBULL;
        return value ^ (value >> 31);
    }

    bool drops(long long number, long long count, int subtitle, int asked) const {
        switch (flaw_) {
        case Flaw::none:
            return false;
        case Flaw::dropsLastBlock:
            return number == count;
        case Flaw::dropsRandomFivePercent:
            // The same subtitle asked for the same time is dropped or not whatever the order of
            // the requests, so that runs compare.
            return mixed(subtitle, asked) % 20 == 0;
        case Flaw::mergesAndRenumbers:
            return false;
        }
        return false;
    }

    Flaw flaw_;
    std::chrono::milliseconds latency_;
    mutable std::mutex mutex_;
    mutable std::map<int, int> asked_;
    mutable int dropped_ = 0;
    mutable int merged_ = 0;
    mutable std::vector<Request> log_;
};

/// How many requests the all-or-nothing check would send to `model` for `texts`: an answer is
/// kept only when its blocks are exactly 1 to n, otherwise the batch is halved, and a single
/// line that still fails is given up.
std::size_t allOrNothingRequests(const Translator& translator, const TranslationBackend& model,
                                 const std::vector<std::string>& texts, std::vector<std::size_t> indices) {
    const auto answer = BlockProtocol::split(model.complete("", translator.prompt(texts, indices), {}));
    bool exact = answer.size() == indices.size();
    for (const auto& [number, text] : answer)
        exact = exact && number >= 1 && number <= static_cast<long long>(indices.size());
    if (exact || indices.size() == 1)
        return 1;
    const auto middle = indices.begin() + static_cast<std::ptrdiff_t>(indices.size() / 2);
    return 1 + allOrNothingRequests(translator, model, texts, {indices.begin(), middle}) +
           allOrNothingRequests(translator, model, texts, {middle, indices.end()});
}

/// Lines whose translation is another line's: each must be its own, or its English source.
int misplacedLines(const std::vector<std::string>& texts, const std::vector<std::string>& translations) {
    int misplaced = 0;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (translations[i] != texts[i] && translations[i] != "es: " + texts[i])
            ++misplaced;
    return misplaced;
}

/// Requests per run against a scripted model, beside the ideal of one request per batch, and the
/// wall time beside the schedule those requests need: 1,000 subtitles, batches of 40, three at a
/// time, 100 ms per answer. Lines put under another line's time are counted, and for the model
/// that merges blocks the requests of the all-or-nothing check are worked out beside ours.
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
    int misplaced = 0;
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
        misplaced = std::max(misplaced, misplacedLines(texts, result.translations));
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
    state.counters["misplaced"] = misplaced;
    if (flaw == ScriptedModel::Flaw::mergesAndRenumbers) {
        const ScriptedModel model(flaw, std::chrono::milliseconds(0));
        const Translator translator(std::make_shared<EchoBackend>(), "inglés", SpanishVariant::neutro,
                                    batchSize, 3, concurrency, nullptr);
        std::size_t requests = 0;
        for (std::size_t start = 0; start < texts.size(); start += batchSize) {
            std::vector<std::size_t> batch;
            for (std::size_t i = start; i < std::min(texts.size(), start + batchSize); ++i)
                batch.push_back(i);
            requests += allOrNothingRequests(translator, model, texts, batch);
        }
        state.counters["all_or_nothing_requests"] = static_cast<double>(requests);
    }
}
BENCHMARK(ImperfectModelRequests)
    ->ArgName("model")
    ->Arg(static_cast<int>(ScriptedModel::Flaw::none))
    ->Arg(static_cast<int>(ScriptedModel::Flaw::dropsLastBlock))
    ->Arg(static_cast<int>(ScriptedModel::Flaw::dropsRandomFivePercent))
    ->Arg(static_cast<int>(ScriptedModel::Flaw::mergesAndRenumbers))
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
