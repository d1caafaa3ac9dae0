// Subtitle documents on large and hostile inputs. The large files come from
// generate_subtitles.py (run by subtitles.sh); the hostile ones are built here.
#include "TalvoKit/Subtitles/Subtitles.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SrtTimingLine.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <sys/resource.h>
#include <vector>

namespace {

using namespace TalvoKit;

std::filesystem::path dataFolder() {
    if (const char* folder = std::getenv("DORAVIVA_BENCH_DATA"))
        return folder;
    return DORAVIVA_BENCH_DATA;
}

const std::string& fileText(const std::string& name) {
    static std::map<std::string, std::string> loaded;
    auto& text = loaded[name];
    if (text.empty())
        text = Files::readAll(dataFolder() / name);
    return text;
}

/// What a job does with a document: parse, hand out the texts, take them back, render.
template <typename Document> size_t roundTrip(const std::string& text) {
    auto document = Document::parse(text);
    auto texts = document->texts();
    document->setTexts(texts);
    return document->render().size();
}

void BM_SrtRoundTrip(benchmark::State& state) {
    const auto& text = fileText("big.srt");
    for (auto _ : state)
        benchmark::DoNotOptimize(roundTrip<SrtDocument>(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_SrtRoundTrip)->Unit(benchmark::kMillisecond);

void BM_AssRoundTrip(benchmark::State& state) {
    const auto& text = fileText("big.ass");
    for (auto _ : state)
        benchmark::DoNotOptimize(roundTrip<AssDocument>(text));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_AssRoundTrip)->Unit(benchmark::kMillisecond);

void BM_LoadSrt(benchmark::State& state, const char* name) {
    const auto path = dataFolder() / name;
    for (auto _ : state)
        benchmark::DoNotOptimize(Subtitles::load(path, "subrip"));
}
BENCHMARK_CAPTURE(BM_LoadSrt, UTF8, "big.srt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LoadSrt, Windows1252, "big-1252.srt")->Unit(benchmark::kMillisecond);

/// A subtitle file's bytes as the file road reads them: UTF-8 at once, a legacy encoding through
/// ICU's detector and converter.
void BM_DecodeSrt(benchmark::State& state, const char* name) {
    const auto& bytes = fileText(name);
    for (auto _ : state)
        benchmark::DoNotOptimize(Subtitles::decode(bytes).text.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK_CAPTURE(BM_DecodeSrt, UTF8, "big.srt")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_DecodeSrt, Windows1252, "big-1252.srt")->Unit(benchmark::kMillisecond);

/// Every timing line of the 100,000-cue file read, as parsing does once per cue.
void BM_SrtTimingLines(benchmark::State& state) {
    std::vector<std::string> lines;
    const auto& text = fileText("big.srt");
    for (size_t at = text.find("-->"); at != std::string::npos; at = text.find("-->", at + 3)) {
        const size_t start = text.rfind('\n', at) + 1;
        lines.push_back(text.substr(start, text.find('\n', at) - start));
    }
    for (auto _ : state)
        for (const auto& line : lines)
            benchmark::DoNotOptimize(SrtTimingLine::read(line));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
}
BENCHMARK(BM_SrtTimingLines)->Unit(benchmark::kMillisecond);

// Hostile inputs: each must end in a document or a SubtitleError, in linear time.
template <typename Document> void parseOrReject(const std::string& text) {
    try {
        auto document = Document::parse(text);
        auto texts = document->texts();
        document->setTexts(texts);
        benchmark::DoNotOptimize(document->render());
    } catch (const SubtitleError&) {
    }
}

/// A hostile input at `scale` 1 or 2: a million empty lines or commas per unit, 25 MB per unit
/// for the long lines. Both scales run, so that a reader sees the time double, not quadruple.
const std::string& hostile(const std::string& name, int64_t scale) {
    static std::map<std::pair<std::string, int64_t>, std::string> made;
    auto& text = made[{name, scale}];
    if (!text.empty())
        return text;
    const auto size = static_cast<size_t>(scale) * 25'000'000;
    const auto count = static_cast<size_t>(scale) * 1'000'000;
    const std::string assHead =
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, "
        "Effect, Text\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,";
    if (name == "empty lines")
        text = std::string(count, '\n');
    else if (name == "one long line")
        text = "1\n00:00:01,000 --> 00:00:02,000" + std::string(size, 'x') + "\n";
    else if (name == "arrows on one line")
        for (text.reserve(size); text.size() < size;)
            text += " 00:00:01,000 --> ";
    else if (name == "lines before a late timing line") {
        // A cue, then one block of a million lines whose timing line comes last.
        text = "1\n00:00:01,000 --> 00:00:02,000\nA\n\n";
        text.reserve(count * 2 + 64);
        while (text.size() < count * 2)
            text += "x\n";
        text += "00:00:03,000 --> 00:00:04,000\nB\n";
    } else if (name == "commas")
        text = assHead + std::string(count, ',') + "\n";
    else if (name == "nested braces")
        text = assHead + std::string(size / 2, '{') + "x" + std::string(size / 2, '}') + "\n";
    else if (name == "unbalanced brackets")
        for (text = assHead, text.reserve(size); text.size() < size;)
            text += "{\\i1 ⟪12⟪99999999999999999999999 [x \\";
    return text;
}

template <typename Document> void runHostile(benchmark::State& state, const char* name) {
    const auto& text = hostile(name, state.range(0));
    for (auto _ : state)
        parseOrReject<Document>(text);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}
void BM_HostileSrt(benchmark::State& state, const char* name) {
    runHostile<SrtDocument>(state, name);
}
void BM_HostileAss(benchmark::State& state, const char* name) {
    runHostile<AssDocument>(state, name);
}

#define HOSTILE(function, label, name)                                                                       \
    BENCHMARK_CAPTURE(function, label, name)                                                                 \
        ->Arg(1)                                                                                             \
        ->Arg(2)                                                                                             \
        ->Iterations(1)                                                                                      \
        ->Repetitions(1)                                                                                     \
        ->Unit(benchmark::kMillisecond)
HOSTILE(BM_HostileSrt, EmptyLinesMillions, "empty lines");
HOSTILE(BM_HostileSrt, OneLongLine25MB, "one long line");
HOSTILE(BM_HostileSrt, ArrowsOnOneLine25MB, "arrows on one line");
HOSTILE(BM_HostileSrt, LinesBeforeALateTimingMillions, "lines before a late timing line");
HOSTILE(BM_HostileAss, EmptyLinesMillions, "empty lines");
HOSTILE(BM_HostileAss, CommasInOneEventMillions, "commas");
HOSTILE(BM_HostileAss, NestedBraces25MB, "nested braces");
HOSTILE(BM_HostileAss, UnbalancedBrackets25MB, "unbalanced brackets");

/// Peak resident memory of one round trip of a file, read from disk by this process.
long peakResidentKB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

int peakMemory(const char* name) {
    const long baseline = peakResidentKB();
    const auto path = dataFolder() / name;
    const auto size = std::filesystem::file_size(path);
    auto document = Subtitles::load(path, "");
    auto texts = document->texts();
    document->setTexts(texts);
    const auto rendered = document->render();
    const long peak = peakResidentKB();
    const double growth = static_cast<double>(peak - baseline) * 1024.0;
    std::cout << name << ": file " << size / 1024 << " KiB, peak resident " << peak << " KiB, of which "
              << peak - baseline << " KiB above the " << baseline << " KiB before loading ("
              << growth / static_cast<double>(size) << " x file)\n";
    return rendered.empty() ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // "--peak-memory FILE" measures one round trip instead of running the benchmarks.
    if (argc == 3 && std::strcmp(argv[1], "--peak-memory") == 0)
        return peakMemory(argv[2]);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
