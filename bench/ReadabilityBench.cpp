// Two measures of what makes a translation readable and its cost known, in one process:
//  - re-breaking every cue of bench/data/big.srt (100,000 cues, their "[ES] " echo as the
//    translation) against the subtitle-file job on the same file with the offline engine
//    (batches of 100, eight at a time, no cache, breaks kept): target at most 0.05; the
//    reading-speed check beside it, which the job runs in every case, for information;
//  - the estimate of a run on the first 2,000 cues against the tokens that run then sends to a
//    scripted OpenAI-compatible service, which answers every block as the echo engine does but
//    (second run) leaves out block 20 of every batch (models do now and then, and the run asks
//    again for those lines, which no estimate foresees), and reports
//    as its usage each request's characters divided by the engine's characters per token, so
//    that only the estimate's foresight of the requests and answers shows: target within ±10 %.
// Usage: ReadabilityBench BIG.SRT   (bench/run generates the input and runs it)

#include "BenchServer.h"
#include "BestOfThree.h"
#include "TalvoKit/Job/CueFitting.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <nlohmann/json.hpp>

using namespace TalvoKit;
namespace fs = std::filesystem;
using Json = nlohmann::json;

namespace {

/// The first `cues` cues of a SubRip text.
std::string firstCues(const std::string& text, std::size_t cues) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < cues && at != std::string::npos; ++seen)
        at = text.find("\n\n", at + 1);
    return at == std::string::npos ? text : text.substr(0, at + 1);
}

/// A scripted service: echo answers, with block `dropped` of each batch left out (0 for none),
/// and usage by the ratio.
void answerAsAService(const httplib::Request& request, httplib::Response& response, double ratio,
                      long long dropped) {
    const Json body = Json::parse(request.body);
    const std::string system = body["messages"][0]["content"];
    const std::string prompt = body["messages"][1]["content"];
    std::string content = "PONG";
    if (const auto at = prompt.rfind(BlockProtocol::header); at != std::string::npos) {
        std::vector<std::pair<long long, std::string>> blocks;
        for (const auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
            if (number != dropped)
                blocks.emplace_back(number, "[ES] " + text);
        content = BlockProtocol::build(blocks);
    }
    const Json answer = {
        {"choices", {{{"message", {{"content", content}}}}}},
        {"usage",
         {{"prompt_tokens", TokenEstimate::tokensFor(TokenEstimate::characters(system + prompt), ratio)},
          {"completion_tokens", TokenEstimate::tokensFor(TokenEstimate::characters(content), ratio)}}}};
    response.set_content(answer.dump(), "application/json");
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: ReadabilityBench BIG.SRT\n");
        return 2;
    }
    const std::string big = Files::readAll(argv[1]);
    const ScratchFolder work("doraviva-bench-");
    const fs::path source = work.path() / "big.en.srt";
    Files::write(source, big);

    // The subtitle-file job with its breaks kept, and the re-breaking it would add.
    // Each of the three rounds writes over the output of the one before it.
    const JobOptions keepBreaks{
        .batchSize = 100, .concurrency = 8, .useCache = false, .rebreakLines = false, .overwrite = true};
    const double job = bestOfThree([&] {
        const TranslationJob run({}, std::make_shared<EchoBackend>(), keepBreaks, work.path() / "cache");
        run.run(source, [](const JobUpdate&) {}, {});
    });
    const auto document = Subtitles::parse(big, SubtitleFormat::srt);
    const auto sources = document->texts();
    std::vector<std::string> echoed;
    echoed.reserve(sources.size());
    for (const auto& text : sources)
        echoed.push_back("[ES] " + text);
    // Each round breaks a fresh copy, made before the clock starts; the layouts are the
    // document's, read once as the job reads them.
    const auto layouts = document->layouts();
    std::vector<std::vector<std::string>> rounds(3, echoed);
    std::vector<std::string> broken;
    const double rebreak = bestOfThree([&] {
        CueFitting fitting(LineLimits{}, true, ReadingSpeed::defaultLimit);
        fitting.noteLayouts(layouts);
        fitting.rebreak(rounds.back(), sources);
        broken = std::move(rounds.back());
        rounds.pop_back();
    });
    std::size_t fast = 0;
    const double timing = bestOfThree([&] {
        CueFitting fitting(LineLimits{}, false, ReadingSpeed::defaultLimit);
        fitting.noteLayouts(layouts);
        fast = fitting.tooFast(broken).size();
    });
    std::printf("cues %zu, too fast %zu\n", sources.size(), fast);
    std::printf("re-breaking 100,000 cues / subtitle-file job  %.1f ms / %.1f ms = %.4f (target <= 0.05)\n",
                rebreak * 1000, job * 1000, rebreak / job);
    std::printf("reading speed of 100,000 cues / subtitle-file job  %.1f ms / %.1f ms = %.4f\n",
                timing * 1000, job * 1000, timing / job);

    // The estimate against what a run sends.
    const fs::path slice = work.path() / "slice.en.srt";
    Files::write(slice, firstCues(big, 2000));
    constexpr double ratio = 3.8;
    const auto share = [](std::int64_t estimated, std::int64_t sent) {
        return static_cast<double>(estimated) / static_cast<double>(std::max<std::int64_t>(sent, 1));
    };
    for (const auto& [dropped, model] : {std::pair{0LL, "a model that answers every block"},
                                         std::pair{20LL, "a model that leaves out one block a batch"}}) {
        BenchServer server([dropped](const httplib::Request& request, httplib::Response& response) {
            answerAsAService(request, response, ratio, dropped);
        });
        const auto engine =
            std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "", "Local", 0.3, 60);
        // The second model's run writes over the first one's output.
        const TranslationJob counted({}, engine, {.useCache = false, .overwrite = true},
                                     work.path() / "cache");
        const TokenEstimate estimate = counted.estimate(slice, {});
        const JobResult result = counted.run(slice, [](const JobUpdate&) {}, {});
        std::printf("%s: %zu requests estimated\n", model, estimate.requests);
        std::printf("estimate / sent, input tokens, %s   %lld / %lld = %.3f (target 0.90 to 1.10)\n", model,
                    static_cast<long long>(estimate.tokens.input),
                    static_cast<long long>(result.tokens.input),
                    share(estimate.tokens.input, result.tokens.input));
        std::printf("estimate / sent, output tokens, %s  %lld / %lld = %.3f (target 0.90 to 1.10)\n", model,
                    static_cast<long long>(estimate.tokens.output),
                    static_cast<long long>(result.tokens.output),
                    share(estimate.tokens.output, result.tokens.output));
    }
    return 0;
}
