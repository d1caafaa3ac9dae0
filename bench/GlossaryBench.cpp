// What the glossary and the brief cost in tokens: a 1,000-cue film whose lines name the entries
// of a 200-entry glossary the way films name their people and places (a few often, most
// seldom). The engine answers at once and keeps every entry a request carries, so that the
// pass that asks again finds nothing to ask; only the text that travels is measured.
//
// Tokens are counted as characters / 4, the usual rule of thumb for English and Spanish text
// with these engines' tokenizers, since no run here reports a service's usage figures. The
// ratios the targets speak of do not depend on the divisor.
//
//   cmake --preset bench && cmake --build --preset bench && ./build/bench/bench/GlossaryBench

#include "TalvoKit/Job/GuidePreparation.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/GlossaryCheck.h"
#include "TalvoKit/Translate/Translator.h"

#include <atomic>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdint>
#include <mutex>

namespace {

using namespace TalvoKit;

constexpr double charactersPerToken = 4.0;
constexpr int cueCount = 1000;
constexpr int entryCount = 200;

/// A small deterministic generator, so that every run measures the same film.
class Lcg {
public:
    std::uint32_t next() { return state_ = state_ * 1664525U + 1013904223U; }
    double unit() { return (next() >> 8) / double(1U << 24); }

private:
    std::uint32_t state_ = 12345U;
};

/// Invented names of two or three syllables, capitalised: "Kaldor", "Miretha", …
std::string nameOf(int i) {
    static const char* syllables[] = {"ka", "dor", "mi", "re", "tha", "vel",
                                      "os", "ry",  "an", "li", "gor", "sen"};
    std::string name =
        std::string(syllables[i % 12]) + syllables[(i / 12) % 12] + (i >= 144 ? syllables[i % 7] : "");
    name[0] = static_cast<char>(name[0] - 'a' + 'A');
    return name + std::to_string(i / 100 % 10 == 0 ? 0 : i / 100); // unique even where syllables repeat
}

Glossary glossaryOf200() {
    std::vector<Glossary::Entry> entries;
    for (int i = 0; i < entryCount; ++i)
        entries.push_back({.original = nameOf(i), .translation = nameOf(i) + "a"});
    return Glossary(std::move(entries));
}

/// A line in three names one, a Zipf-like pick among the entries.
std::vector<std::string> filmOf1000() {
    static const char* lines[] = {"Where were you last night?", "I told you everything I know.",
                                  "Get out of here, now!",      "We have to go before it gets dark.",
                                  "Nobody leaves this room.",   "You said you would come back."};
    Lcg random;
    std::vector<std::string> texts;
    for (int i = 0; i < cueCount; ++i) {
        std::string text = lines[random.next() % 6];
        if (random.unit() < 0.33) {
            const int entry = static_cast<int>(std::pow(entryCount, random.unit())) - 1;
            text.insert(text.size() - 1, ", " + nameOf(entry));
        }
        texts.push_back(text);
    }
    return texts;
}

/// Answers every request at once: blocks with every carried entry applied, and for the brief a
/// character line per name it was asked about. Counts the characters that go each way.
class CountingBackend : public TranslationBackend {
public:
    std::string label() const override { return "contador"; }
    Reply send(const std::string& system, const std::string& prompt,
               std::stop_token /*stop*/) const override {
        std::string answer = system.starts_with("Preparás") ? briefAnswer(prompt) : blocksAnswer(prompt);
        auto& counters = system.starts_with("Preparás") ? brief : batches;
        counters.sent += system.size() + prompt.size();
        counters.received += answer.size();
        ++counters.requests;
        return answer;
    }

    struct Counters {
        std::atomic<std::size_t> sent{0};
        std::atomic<std::size_t> received{0};
        std::atomic<int> requests{0};
    };
    mutable Counters batches;
    mutable Counters brief;

private:
    static std::vector<std::string> linesBetween(const std::string& text, const std::string& header) {
        std::vector<std::string> lines;
        const auto begin = text.find(header);
        if (begin == std::string::npos)
            return lines;
        const auto end = text.find("\n\n", begin);
        std::size_t at = begin + header.size();
        while (at < end) {
            const auto next = std::min(text.find('\n', at), end);
            lines.push_back(text.substr(at, next - at));
            at = next + 1;
        }
        return lines;
    }
    static std::string blocksAnswer(const std::string& prompt) {
        std::vector<std::pair<std::string, std::string>> carried;
        for (const auto& line : linesBetween(prompt, "NOMBRES Y TÉRMINOS (usalos siempre así):\n"))
            if (const auto arrow = line.find(" → "); arrow != std::string::npos)
                carried.emplace_back(line.substr(0, arrow), line.substr(arrow + std::string(" → ").size()));
        std::vector<std::pair<long long, std::string>> blocks;
        for (auto& [number, text] :
             BlockProtocol::split(prompt.substr(prompt.rfind(BlockProtocol::header)))) {
            for (const auto& [from, to] : carried)
                if (const auto at = text.find(from); at != std::string::npos)
                    text.replace(at, from.size(), to);
            blocks.emplace_back(number, "[ES] " + text);
        }
        return BlockProtocol::build(blocks);
    }
    static std::string briefAnswer(const std::string& prompt) {
        // The worst case: every name asked about comes back as a character.
        std::string answer;
        bool woman = false;
        for (const auto& line : linesBetween(prompt, "(veces que aparecen):\n"))
            answer += "PERSONAJE: " + line.substr(0, line.find(" (")) +
                      ((woman = !woman) ? " | mujer\n" : " | hombre\n");
        return answer +
               "SINOPSIS: Una noche, alguien no vuelve. Los demás lo buscan. Nadie dice la verdad.\n";
    }
};

struct Run {
    std::size_t batchCharacters = 0;
    std::size_t briefCharacters = 0;
    std::size_t sentCharacters = 0;
    int briefRequests = 0;
};

/// One run of the film, as the job runs it: the guide, the translation, the check.
Run translate(const std::vector<std::string>& texts, const std::optional<Glossary>& glossary, bool brief) {
    const auto backend = std::make_shared<CountingBackend>();
    JobOptions options{.brief = brief};
    std::shared_ptr<const TranslationGuide> guide;
    if (glossary || brief) {
        auto prepared =
            GuidePreparation::prepare(*backend, options, texts, "inglés", std::nullopt, nullptr, {});
        const Glossary& found = prepared.guide ? prepared.guide->glossary() : Glossary();
        guide =
            std::make_shared<TranslationGuide>(glossary ? glossary->mergedWith(found) : found,
                                               prepared.guide ? prepared.guide->brief() : std::nullopt, "");
    }
    const Translator translator(backend, "inglés", SpanishVariant::neutro, 40, 4, 3, nullptr, guide);
    auto result = translator.translateAll(texts, [](const TranslationProgress&) {}, {});
    if (guide) {
        TokenUsage ignored;
        GlossaryCheck::apply(translator, texts, result.translations, ignored, {});
    }
    return {.batchCharacters = backend->batches.sent + backend->batches.received,
            .briefCharacters = backend->brief.sent + backend->brief.received,
            .sentCharacters = backend->batches.sent + backend->brief.sent,
            .briefRequests = backend->brief.requests};
}

double tokens(std::size_t characters) {
    return static_cast<double>(characters) / charactersPerToken;
}

void GlossaryTokenCost(benchmark::State& state) {
    const auto texts = filmOf1000();
    const auto glossary = glossaryOf200();
    Run plain;
    Run guided;
    for (auto _ : state) {
        plain = translate(texts, std::nullopt, false);
        guided = translate(texts, glossary, false);
    }
    state.counters["tokens_sent_without"] = tokens(plain.sentCharacters);
    state.counters["tokens_sent_with_glossary"] = tokens(guided.sentCharacters);
    state.counters["glossary_extra_percent"] =
        100.0 *
        (static_cast<double>(guided.sentCharacters) / static_cast<double>(plain.sentCharacters) - 1.0);
}
BENCHMARK(GlossaryTokenCost)->Iterations(1)->Unit(benchmark::kMillisecond);

void BriefTokenShare(benchmark::State& state) {
    const auto texts = filmOf1000();
    const auto glossary = glossaryOf200();
    Run run;
    Run withoutBrief;
    for (auto _ : state) {
        run = translate(texts, glossary, true);
        withoutBrief = translate(texts, glossary, false);
    }
    // All the brief costs: its request, and what its characters and synopsis add to the system
    // text of every batch (which services that cache a repeated prefix serve cheaply).
    const double added =
        static_cast<double>(run.batchCharacters) - static_cast<double>(withoutBrief.batchCharacters);
    state.counters["brief_total_percent"] = 100.0 * (static_cast<double>(run.briefCharacters) + added) /
                                            static_cast<double>(run.batchCharacters + run.briefCharacters);
    // What the characters and the synopsis add to the system text of every batch.
    state.counters["brief_in_batches_percent"] =
        100.0 *
        (static_cast<double>(run.batchCharacters) / static_cast<double>(withoutBrief.batchCharacters) - 1.0);
    state.counters["brief_requests"] = run.briefRequests;
    state.counters["brief_tokens"] = tokens(run.briefCharacters);
    state.counters["run_tokens"] = tokens(run.batchCharacters + run.briefCharacters);
    state.counters["brief_percent_of_run"] = 100.0 * static_cast<double>(run.briefCharacters) /
                                             static_cast<double>(run.batchCharacters + run.briefCharacters);
}
BENCHMARK(BriefTokenShare)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
