#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/Translator.h"

#include <algorithm>
#include <condition_variable>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

namespace TalvoKit {
namespace {

using namespace std::chrono_literals;

/// One request as the engine saw it: the texts of its blocks, in block order, and the context
/// lines sent before them.
struct Call {
    std::vector<std::string> blocks;
    // Empty when the prompt has no context section. Headings such as "Antes del bloque 2:" are
    // kept as lines of their own.
    std::vector<std::string> context;
};

// Cuts the context out by the fixed Spanish phrases around it, so a change to the wording of the
// prompt must be made here too. Without the opening phrase the result is empty.
std::vector<std::string> contextOf(const std::string& prompt) {
    const std::string opening = "la escena):\n";
    const auto begin = prompt.find(opening);
    if (begin == std::string::npos)
        return {};
    const auto end = prompt.find("\n\nTraducí los siguientes ");
    std::vector<std::string> lines;
    std::string_view rest =
        std::string_view(prompt).substr(begin + opening.size(), end - begin - opening.size());
    // The last line has no newline after it, so find gives npos: substr takes the whole rest, and
    // removing all of it ends the loop. "a\nb" yields "a", then "b".
    for (auto at = rest.find('\n'); !rest.empty(); at = rest.find('\n')) {
        lines.emplace_back(rest.substr(0, at));
        rest.remove_prefix(at == std::string_view::npos ? rest.size() : at + 1);
    }
    return lines;
}

// The well-behaved answer: markers count from 1 and each text gets the prefix "es:", so {"Hi"}
// comes back as number 1 with "es:Hi".
std::string answerFor(const std::vector<std::string>& blocks) {
    std::vector<std::pair<long long, std::string>> answer;
    for (std::size_t k = 0; k < blocks.size(); ++k)
        answer.emplace_back(static_cast<long long>(k + 1), "es:" + blocks[k]);
    return BlockProtocol::build(answer);
}

/// A fake engine whose every answer is decided by a script; it records each request and the
/// largest number of requests it had in flight at once.
class ScriptedBackend : public TranslationBackend {
public:
    using Script = std::function<std::string(const Call&, std::stop_token)>;
    // The script runs on whatever thread calls send, so with concurrency above 1 a script that
    // keeps state needs a lock of its own.
    explicit ScriptedBackend(Script script = [](const Call& call,
                                                std::stop_token) { return answerFor(call.blocks); })
        : script_(std::move(script)) {}

    std::string label() const override { return "guion"; }

    // Records the request before the script runs, so one whose script throws is counted too. The
    // method is const, which is why the record is mutable.
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        Call call;
        // The blocks follow the last header in the prompt, hence the search from the back. Without
        // a header, substr throws std::out_of_range.
        const auto at = prompt.rfind(BlockProtocol::header);
        for (auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
            call.blocks.push_back(text);
        call.context = contextOf(prompt);
        {
            // This lock ends with its scope. Held while the script runs, it would make requests
            // queue up here and hide how many the translator sends at once.
            std::lock_guard lock(mutex_);
            calls_.push_back(call);
            systems_.push_back(system);
            maxInFlight_ = std::max(maxInFlight_, ++inFlight_);
        }
        // The destructor lowers the count on return and on exception alike; otherwise a script
        // that throws would leave inFlight_ too high for the checks that expect 0.
        struct Leave {
            const ScriptedBackend& backend;
            ~Leave() {
                std::lock_guard lock(backend.mutex_);
                --backend.inFlight_;
            }
        } leave{*this};
        return script_(call, stop);
    }

    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }
    // Sizes in the order the requests were recorded, which makes splits and repeats visible: {4,
    // 2, 2} can be a batch of four followed by its halves.
    std::vector<std::size_t> batchSizes() const {
        std::vector<std::size_t> sizes;
        for (const auto& call : calls())
            sizes.push_back(call.blocks.size());
        return sizes;
    }
    int maxInFlight() const {
        std::lock_guard lock(mutex_);
        return maxInFlight_;
    }
    int inFlight() const {
        std::lock_guard lock(mutex_);
        return inFlight_;
    }
    std::vector<std::string> systems() const {
        std::lock_guard lock(mutex_);
        return systems_;
    }

private:
    Script script_;
    // Guards the four members below. script_ needs no guard, as it is set in the constructor and
    // not changed afterwards.
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
    mutable std::vector<std::string> systems_;
    mutable int inFlight_ = 0;
    mutable int maxInFlight_ = 0;
};

struct Run {
    Translator::Result result;
    std::vector<TranslationProgress> reports;
};

Run run(const std::shared_ptr<ScriptedBackend>& backend, const std::vector<std::string>& texts, int batchSize,
        int concurrency, std::shared_ptr<TranslationCache> cache = nullptr, std::stop_token stop = {}) {
    const Translator translator(backend, "inglés", SpanishVariant::neutro, batchSize, 2, concurrency,
                                std::move(cache));
    Run out;
    // The callback appends without a lock, which requires the translator to deliver its reports
    // one at a time even when several batches run together.
    out.result = translator.translateAll(
        texts, [&out](const TranslationProgress& progress) { out.reports.push_back(progress); }, stop);
    return out;
}

std::vector<std::string> numbered(int count, const std::string& prefix = "line ") {
    std::vector<std::string> texts;
    for (int i = 0; i < count; ++i)
        texts.push_back(prefix + std::to_string(i));
    return texts;
}

TEST(Translator, EmptyInputReportsOnceAndSendsNothing) {
    const auto backend = std::make_shared<ScriptedBackend>();
    const auto out = run(backend, {}, 10, 2);
    EXPECT_TRUE(out.result.translations.empty());
    EXPECT_TRUE(out.result.warnings.empty());
    EXPECT_EQ(out.result.progress, TranslationProgress{});
    EXPECT_EQ(out.reports, std::vector<TranslationProgress>{TranslationProgress{}});
    EXPECT_TRUE(backend->calls().empty());
}

// Only "Hi" and "⟪2⟫ ok" contain letters. The other four texts are returned as they are and count
// as done before any request, hence done = 4 in the first report and 6 after the single batch.
TEST(Translator, TextsWithoutLettersAreNeverSent) {
    const auto backend = std::make_shared<ScriptedBackend>();
    const std::vector<std::string> texts = {"♪ ♪", "Hi", "⟪0⟫⟪1⟫", "", "...!", "⟪2⟫ ok"};
    const auto out = run(backend, texts, 10, 2);
    EXPECT_EQ(out.result.translations,
              (std::vector<std::string>{"♪ ♪", "es:Hi", "⟪0⟫⟪1⟫", "", "...!", "es:⟪2⟫ ok"}));
    ASSERT_EQ(backend->calls().size(), 1U);
    EXPECT_EQ(backend->calls()[0].blocks, (std::vector<std::string>{"Hi", "⟪2⟫ ok"}));
    ASSERT_EQ(out.reports.size(), 2U);
    EXPECT_EQ(out.reports[0], (TranslationProgress{.total = 6, .done = 4, .cached = 0, .failed = 0}));
    EXPECT_EQ(out.reports[1], (TranslationProgress{.total = 6, .done = 6, .cached = 0, .failed = 0}));
    EXPECT_EQ(backend->systems()[0],
              Translator(backend, "inglés", SpanishVariant::neutro, 1, 0, 1, nullptr).systemPrompt());
}

TEST(Translator, CutsPendingTextsIntoBatchesAndKeepsInputOrder) {
    const auto backend = std::make_shared<ScriptedBackend>();
    auto texts = numbered(7);
    texts.insert(texts.begin() + 3, "♪"); // skipped texts do not take a place in a batch
    const auto out = run(backend, texts, 3, 1);
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{3, 3, 1}));
    EXPECT_EQ(backend->calls()[1].blocks, (std::vector<std::string>{"line 3", "line 4", "line 5"}));
    ASSERT_EQ(out.result.translations.size(), 8U);
    EXPECT_EQ(out.result.translations[3], "♪");
    EXPECT_EQ(out.result.translations[7], "es:line 6");
    EXPECT_EQ(out.reports.size(), 4U) << "one report before the batches and one after each";
    EXPECT_EQ(out.reports.back().done, 8);
}

// 40 lines in batches of 3 make 14 requests, the last with one line, and 15 reports with the one
// before them. The peak must equal the limit, neither more nor less.
TEST(Translator, RunsAtMostConcurrencyBatchesAtOnce) {
    for (const int concurrency : {1, 2, 4}) {
        std::mutex mutex;
        std::condition_variable arrived;
        int entered = 0;
        // The first requests wait until a full group is in flight, so the test sees real
        // parallelism; the gauge in the engine sees any excess.
        const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
            std::unique_lock lock(mutex);
            ++entered;
            arrived.notify_all();
            // entered is not lowered again, so once the first group is complete later requests
            // pass straight through. The time limit turns a translator that runs too few at once
            // into a failed check instead of a hang.
            arrived.wait_for(lock, 10s, [&] { return entered >= concurrency; });
            lock.unlock();
            std::this_thread::sleep_for(1ms);
            return answerFor(call.blocks);
        });
        const auto out = run(backend, numbered(40), 3, concurrency);
        EXPECT_EQ(backend->calls().size(), 14U);
        EXPECT_EQ(backend->maxInFlight(), concurrency);
        EXPECT_EQ(out.result.translations[39], "es:line 39");
        EXPECT_EQ(out.reports.size(), 15U);
        for (std::size_t r = 1; r < out.reports.size(); ++r)
            EXPECT_GE(out.reports[r].done, out.reports[r - 1].done);
    }
}

/// The answer for `call` with the blocks numbered in `left` left out.
std::string answerWithout(const Call& call, const std::set<std::size_t>& left) {
    // The remaining blocks keep their own numbers: leaving 2 out of three gives markers 1 and 3,
    // so the gap tells which line is missing.
    std::vector<std::pair<long long, std::string>> answer;
    for (std::size_t k = 0; k < call.blocks.size(); ++k)
        if (!left.contains(k + 1))
            answer.emplace_back(static_cast<long long>(k + 1), "es:" + call.blocks[k]);
    return BlockProtocol::build(answer);
}

// The new UUID gives each call a file of its own, so tests do not see each other's entries.
std::shared_ptr<TranslationCache> temporaryCache() {
    return std::make_shared<TranslationCache>(
        Files::temporaryDirectory() / ("translator-" + Files::newUUID() + ".json"), "ns");
}

TEST(Translator, AnswersMissingBlocksCostOneRequestForTheMissingLinesWithTheirOwnContext) {
    struct Row {
        std::string name;
        std::function<std::string(const Call&)> firstAnswer;
        std::vector<std::string> askedAgain;
        std::vector<std::string> contextAgain;
    };
    const std::vector<Row> rows = {
        {"one block missing",
         [](const Call& call) { return answerWithout(call, {4}); },
         {"line 3"},
         {"line 1", "line 2"}},
        {"several missing",
         [](const Call& call) {
             return answerWithout(call, {2, 5});
         },
         {"line 1", "line 4"},
         {"Antes del bloque 1:", "line 0", "Antes del bloque 2:", "line 2", "line 3"}},
        {"an empty block",
         [](const Call& call) {
             return answerWithout(call, {}).replace(answerWithout(call, {}).find("es:line 2"), 9, " \n ");
         },
         {"line 2"},
         {"line 0", "line 1"}},
        {"the first block missing",
         [](const Call& call) { return answerWithout(call, {1}); },
         {"line 0"},
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cache = temporaryCache();
        const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
            return call.blocks.size() == 6 ? row.firstAnswer(call) : answerFor(call.blocks);
        });
        const auto out = run(backend, numbered(6), 6, 1, cache);
        const auto calls = backend->calls();
        ASSERT_EQ(calls.size(), 2U);
        EXPECT_EQ(calls[1].blocks, row.askedAgain);
        EXPECT_EQ(calls[1].context, row.contextAgain);
        EXPECT_EQ(out.result.translations, numbered(6, "es:line "));
        EXPECT_TRUE(out.result.warnings.empty()) << "nothing was given up";
        EXPECT_EQ(out.result.progress, (TranslationProgress{.total = 6, .done = 6}));
        for (const auto& text : numbered(6))
            EXPECT_EQ(cache->get(text), "es:" + text);
        // A second cache object on the same file can know only what was written there, not what
        // the first one holds in memory.
        const TranslationCache reread(cache->path(), "ns");
        EXPECT_EQ(reread.get("line 0"), "es:line 0") << "written to disk by the end of the run";
        std::filesystem::remove(cache->path());
    }
}

// The leftovers wait until the three batches of the first cut are through and then share one
// request instead of costing three.
TEST(Translator, LinesLeftOutBySeveralBatchesAreAskedForTogether) {
    const auto backend = std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) {
        // Every batch of the first cut loses its last line; the lines asked again all come back.
        return call.blocks.size() == 3 && call.blocks[1] != "line 5" ? answerWithout(call, {3})
                                                                     : answerFor(call.blocks);
    });
    const auto out = run(backend, numbered(9), 3, 1);
    const auto calls = backend->calls();
    ASSERT_EQ(calls.size(), 4U);
    EXPECT_EQ(calls[3].blocks, (std::vector<std::string>{"line 2", "line 5", "line 8"}));
    EXPECT_EQ(calls[3].context, (std::vector<std::string>{"Antes del bloque 1:", "line 0", "line 1",
                                                          "Antes del bloque 2:", "line 3", "line 4",
                                                          "Antes del bloque 3:", "line 6", "line 7"}))
        << "each line asked again comes with the lines before it, not with another line asked again";
    EXPECT_EQ(out.result.translations, numbered(9, "es:line "));
    EXPECT_EQ(out.reports.back(), (TranslationProgress{.total = 9, .done = 9}));
}

// Asked alone, the line is also the last block, so the second answer is empty and the line keeps
// its source text.
TEST(Translator, ALineStillMissingWhenAskedAloneIsGivenUp) {
    const auto cache = temporaryCache();
    // A model that always drops the last block it was sent.
    const auto backend = std::make_shared<ScriptedBackend>(
        [](const Call& call, std::stop_token) { return answerWithout(call, {call.blocks.size()}); });
    const auto out = run(backend, numbered(3), 3, 1, cache);
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{3, 1}));
    EXPECT_EQ(out.result.translations, (std::vector<std::string>{"es:line 0", "es:line 1", "line 2"}));
    EXPECT_EQ(out.result.warnings,
              std::vector<std::string>{
                  "Línea 3 sin traducir (la respuesta no trae ningún bloque con su marcador)"});
    // done includes the given-up line, so the run still reaches its total; failed tells how many
    // lines stayed untranslated.
    EXPECT_EQ(out.result.progress, (TranslationProgress{.total = 3, .done = 3, .failed = 1}));
    EXPECT_EQ(cache->get("line 1"), "es:line 1");
    EXPECT_EQ(cache->get("line 2"), std::nullopt);
    std::filesystem::remove(cache->path());
}

TEST(Translator, AnAnswerWithNothingUsableSplitsTheBatchInHalves) {
    const auto backend =
        std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) -> std::string {
            if (call.blocks.size() == 5)
                return answerWithout(call, {2, 3, 4, 5}); // only block 1
            if (call.blocks.size() == 4)
                return "#@#5#@#\nrenumerado\n#@#6#@#\notro"; // numbers nobody asked for
            return answerFor(call.blocks);
        });
    const auto out = run(backend, numbered(5), 5, 1);
    const auto calls = backend->calls();
    ASSERT_EQ(backend->batchSizes(), (std::vector<std::size_t>{5, 4, 2, 2}));
    EXPECT_EQ(calls[1].blocks, (std::vector<std::string>{"line 1", "line 2", "line 3", "line 4"}));
    EXPECT_EQ(calls[2].blocks, (std::vector<std::string>{"line 1", "line 2"}));
    EXPECT_EQ(calls[3].context, (std::vector<std::string>{"line 1", "line 2"}));
    EXPECT_EQ(
        out.result.warnings,
        std::vector<std::string>{
            "Lote de 4 reintentado en dos mitades (los bloques llegaron con otra numeración (se esperaban "
            "del 1 al 4; llegaron [\"5\", \"6\"]))"});
    EXPECT_EQ(out.result.translations, numbered(5, "es:line "));
}

TEST(Translator, ABlockNumberedOutsideTheBatchMeansTheModelLostCountAndNothingOfItIsKept) {
    const auto backend =
        std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) -> std::string {
            if (call.blocks.size() == 2)
                return "#@#0#@#\na\n#@#1#@#\nb";
            return call.blocks.front() == "line 2" ? "#@#2#@#\nsolo" : answerFor(call.blocks);
        });
    const auto out = run(backend, numbered(3), 2, 1);
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{2, 1, 1, 1}));
    EXPECT_EQ(out.result.translations, (std::vector<std::string>{"es:line 0", "es:line 1", "line 2"}));
    EXPECT_EQ(out.result.warnings,
              (std::vector<std::string>{"Lote de 2 reintentado en dos mitades (los bloques llegaron con otra "
                                        "numeración (se esperaban del 1 al 2; llegaron [\"0\", \"1\"]))",
                                        "Línea 3 sin traducir (los bloques llegaron con otra numeración (se "
                                        "esperaba el 1; llegaron [\"2\"]))"}));
    EXPECT_EQ(out.result.progress.failed, 1);
}

TEST(Translator, LinesAskedAgainStayWithinTheConcurrencyLimit) {
    std::mutex mutex;
    std::set<std::string> seen;
    // The second block of a batch is lost the first time its line is asked for.
    const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
        std::this_thread::sleep_for(2ms);
        std::lock_guard lock(mutex);
        // The size is tested first because the last batch has one line and no blocks[1]. insert
        // reports true just for a new line; a lost line is already in the set when it is asked for
        // again, so it comes back.
        const bool firstTime = call.blocks.size() > 1 && seen.insert(call.blocks[1]).second;
        return firstTime ? answerWithout(call, {2}) : answerFor(call.blocks);
    });
    const auto out = run(backend, numbered(40), 3, 2);
    EXPECT_LE(backend->maxInFlight(), 2);
    EXPECT_GT(backend->calls().size(), 14U) << "lost lines were asked for again";
    EXPECT_EQ(out.result.translations, numbered(40, "es:line "));
    EXPECT_EQ(out.result.progress, (TranslationProgress{.total = 40, .done = 40}));
}

TEST(Translator, AnEnglishEchoIsAskedForOnceMoreAndKeptWhenItComesBackAgain) {
    const std::vector<std::string> texts = {"Where were you last night?", "I was at home.", "John",
                                            "Stop it now!"};
    struct Row {
        std::string name;
        int echoes; // how many times the model gives the long lines back in English
        std::vector<std::string> translations;
        std::vector<std::string> warnings;
        // Echoed lines are part of failed and not added to it: two lines echoed twice give failed
        // = 2 and echoed = 2.
        TranslationProgress progress;
        std::optional<std::string> cached;
    };
    const std::vector<Row> rows = {
        {"echo once",
         1,
         {"es:Where were you last night?", "es:I was at home.", "John", "es:Stop it now!"},
         {},
         {.total = 4, .done = 4},
         "es:Stop it now!"},
        {"echo twice",
         2,
         {"Where were you last night?", "es:I was at home.", "John", "Stop it now!"},
         {"Línea 1 quedó en inglés (el modelo la devolvió dos veces sin traducir)",
          "Línea 4 quedó en inglés (el modelo la devolvió dos veces sin traducir)"},
         {.total = 4, .done = 4, .failed = 2, .echoed = 2},
         std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto cache = temporaryCache();
        std::map<std::string, int> asked;
        const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
            std::vector<std::pair<long long, std::string>> answer;
            for (std::size_t k = 0; k < call.blocks.size(); ++k) {
                const std::string& text = call.blocks[k];
                // A name legitimately stays as it is; of the sentences, one is translated at once.
                const bool echo = text == "John" || (text != "I was at home." && ++asked[text] <= row.echoes);
                answer.emplace_back(static_cast<long long>(k + 1), echo ? text : "es:" + text);
            }
            return BlockProtocol::build(answer);
        });
        const auto out = run(backend, texts, 4, 1, cache);
        const auto calls = backend->calls();
        ASSERT_EQ(calls.size(), 2U) << "a line is asked for again once, whatever comes back";
        EXPECT_EQ(calls[1].blocks, (std::vector<std::string>{"Where were you last night?", "Stop it now!"}))
            << "the short name is not asked again";
        EXPECT_EQ(calls[1].context,
                  (std::vector<std::string>{"Antes del bloque 2:", "I was at home.", "John"}));
        EXPECT_EQ(out.result.translations, row.translations);
        EXPECT_EQ(out.result.warnings, row.warnings);
        EXPECT_EQ(out.result.progress, row.progress);
        EXPECT_EQ(cache->get("Stop it now!"), row.cached) << "an English line is never served again";
        std::filesystem::remove(cache->path());
    }
}

// When all blocks are empty the answer counts as failed, not as lines to ask for again, so the
// batch is halved: 3, then 1 and 2, then 1 and 1. The shrinking size bounds the number of
// requests. Nothing was translated, so the run throws.
TEST(Translator, AnAnswerOfNothingButEmptyBlocksCostsASplitNeverAnEndlessRound) {
    const auto backend = std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) {
        std::vector<std::pair<long long, std::string>> empty;
        for (std::size_t k = 0; k < call.blocks.size(); ++k)
            empty.emplace_back(static_cast<long long>(k + 1), "");
        return BlockProtocol::build(empty);
    });
    const Translator translator(backend, "inglés", SpanishVariant::neutro, 3, 2, 1, nullptr);
    const TranslationError error = Testing::translationErrorOf(
        [&] { translator.translateAll(numbered(3), [](const TranslationProgress&) {}, {}); });
    EXPECT_EQ(error.message(), "los bloques llegaron vacíos");
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{3, 1, 2, 1, 1}));
}

// The marker is not in the protocol's form, so the answer yields no block, and the warning quotes
// the form that came. A batch of one cannot be halved, so the line is given up.
TEST(Translator, MarkersWrittenInAnotherFormAreNamedInTheWarning) {
    const auto backend =
        std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) -> std::string {
            return call.blocks.front() == "line 1" ? "#1#\nes:line 1" : answerFor(call.blocks);
        });
    const auto out = run(backend, numbered(2), 1, 1);
    EXPECT_EQ(out.result.warnings,
              std::vector<std::string>{"Línea 2 sin traducir (los marcadores llegaron con otra "
                                       "forma («#1#»))"});
    EXPECT_EQ(out.result.translations, (std::vector<std::string>{"es:line 0", "line 1"}));
}

// A refusal for the pace says nothing about the content, and halves would only mean more requests.
// Two refusals and one answer make three requests of four lines.
TEST(Translator, ARateLimitedBatchGoesOutAgainWholeNeverInHalves) {
    int refusals = 2;
    const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
        // The comparison uses the value before the decrement: 2 and 1 throw, 0 answers. A single
        // batch is in play, so the counter needs no lock.
        if (refusals-- > 0)
            throw TranslationError("El servicio está saturado (429): despacio", false, std::nullopt, true);
        return answerFor(call.blocks);
    });
    const auto out = run(backend, numbered(4), 4, 1);
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{4, 4, 4}));
    EXPECT_TRUE(out.result.warnings.empty());
    EXPECT_EQ(out.result.translations, numbered(4, "es:line "));
}

// Sending the batch again whole must still come to an end. The engine throws its errors as not
// fatal; after failuresBeforeStopping refusals the run stops and passes the error on as fatal,
// with its message unchanged.
TEST(Translator, AServiceThatKeepsRefusingForThePaceEndsTheRun) {
    const auto backend = std::make_shared<ScriptedBackend>([](const Call&, std::stop_token) -> std::string {
        throw TranslationError("El servicio está saturado (429): despacio", false, std::nullopt, true);
    });
    const Translator translator(backend, "inglés", SpanishVariant::neutro, 4, 2, 1, nullptr);
    const TranslationError error = Testing::translationErrorOf(
        [&] { translator.translateAll(numbered(4), [](const TranslationProgress&) {}, {}); });
    EXPECT_TRUE(error.fatal());
    EXPECT_EQ(error.message(), "El servicio está saturado (429): despacio");
    EXPECT_EQ(backend->batchSizes(), std::vector<std::size_t>(Translator::failuresBeforeStopping, 4));
}

/// An engine whose first attempt asks to wait `asked` and whose retry answers; `wait` is how the
/// retry loop waits.
std::shared_ptr<ScriptedBackend> askingToWaitOnce(std::chrono::seconds asked, Retry::Wait wait) {
    // asked and wait are captured by copy because the script outlives this function. The inner
    // lambda can use references, since withBackoff needs its result before it returns.
    return std::make_shared<ScriptedBackend>([asked, wait](const Call& call, std::stop_token stop) {
        return Retry::withBackoff(
            2,
            [&](int attempt) {
                // Attempts count from 0. The first throws a passing error carrying the wait the
                // service wants and the second answers, so the translator sees one request for
                // both.
                if (attempt == 0)
                    throw TranslationError("saturado", false, asked);
                return answerFor(call.blocks);
            },
            stop, wait);
    });
}

/// The wait for the service each progress report showed, in order.
std::vector<std::chrono::seconds> waitsShown(const std::vector<TranslationProgress>& reports) {
    std::vector<std::chrono::seconds> waits;
    for (const auto& report : reports)
        waits.push_back(report.waiting);
    return waits;
}

// The injected wait returns at once, leaving no time for a countdown. The four reports are the
// start, the wait of 20 s, its end, and the finished batch.
TEST(Translator, AWaitForTheServiceIsReportedWhileItLasts) {
    const auto out =
        run(askingToWaitOnce(20s, [](std::chrono::seconds, std::stop_token) {}), numbered(2), 2, 1);
    const auto waits = waitsShown(out.reports);
    EXPECT_EQ(waits, (std::vector<std::chrono::seconds>{0s, 20s, 0s, 0s}));
    EXPECT_EQ(out.reports[1].done, 0);
    EXPECT_EQ(out.reports.back(), (TranslationProgress{.total = 2, .done = 2}));
}

TEST(Translator, AWaitForTheServiceCountsDownWhileItLasts) {
    const auto backend = askingToWaitOnce(
        3s, [](std::chrono::seconds wait, std::stop_token) { std::this_thread::sleep_for(wait); });
    const auto waits = waitsShown(run(backend, numbered(2), 2, 1).reports);
    ASSERT_GE(waits.size(), 3U);
    EXPECT_EQ(waits[1], 3s);
    // Index 0 is the start report and index 1 the full wait, so the search for the closing 0
    // starts at 2. From index 1 up to that point lies the countdown, for example 3, 2, 1.
    const auto during = std::find_if(waits.begin() + 2, waits.end(), [](auto wait) { return wait == 0s; });
    EXPECT_TRUE(std::is_sorted(waits.begin() + 1, during, std::greater<>()))
        << "the wait shown only goes down";
    EXPECT_TRUE(std::any_of(waits.begin() + 2, during, [](auto wait) { return wait > 0s && wait < 3s; }))
        << "the wait shown counts down, not only its start and its end";
}

TEST(Translator, PassingFailureOfOneLineKeepsItsSourceText) {
    const auto cacheFile = Files::temporaryDirectory() / ("translator-" + Files::newUUID() + ".json");
    const auto cache = std::make_shared<TranslationCache>(cacheFile, "ns");
    const auto backend = std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) {
        for (const auto& block : call.blocks)
            if (block == "line 2")
                throw TranslationError("sobrecarga", false);
        return answerFor(call.blocks);
    });
    const auto out = run(backend, numbered(4), 4, 1, cache);
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{4, 2, 2, 1, 1}));
    EXPECT_EQ(out.result.translations,
              (std::vector<std::string>{"es:line 0", "es:line 1", "line 2", "es:line 3"}));
    EXPECT_EQ(out.result.warnings,
              (std::vector<std::string>{"Lote de 4 reintentado en dos mitades (sobrecarga)",
                                        "Lote de 2 reintentado en dos mitades (sobrecarga)",
                                        "Línea 3 sin traducir (sobrecarga)"}));
    EXPECT_EQ(out.result.progress, (TranslationProgress{.total = 4, .done = 4, .cached = 0, .failed = 1}));
    EXPECT_EQ(cache->get("line 2"), std::nullopt) << "a given-up line is not cached";
    EXPECT_EQ(cache->get("line 3"), "es:line 3");
    std::filesystem::remove(cacheFile);
}

TEST(Translator, LinesStillInEnglishOrRunawayAreAskedOnceMoreThenCountedAndNamed) {
    struct Row {
        std::string name;
        std::function<std::string(const std::string&)> answerFor; // the block for "line 1"
        std::string warning;
        int echoed;
    };
    const std::vector<Row> rows = {
        {"English with a zero-width space and another final mark",
         [](const std::string&) { return "Where is\u200B that line, Anna!"; },
         "Línea 2 quedó en inglés (el modelo la devolvió dos veces sin traducir)", 1},
        {"a runaway block", [](const std::string&) { return std::string(2137, 'a'); },
         "Línea 2 quedó en inglés (el modelo devolvió dos veces un texto mucho más largo que la línea)", 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
            std::vector<std::pair<long long, std::string>> answer;
            for (std::size_t k = 0; k < call.blocks.size(); ++k)
                answer.emplace_back(static_cast<long long>(k + 1),
                                    call.blocks[k] == "Where is that line, Anna?"
                                        ? row.answerFor(call.blocks[k])
                                        : "es:" + call.blocks[k]);
            return BlockProtocol::build(answer);
        });
        const auto out = run(backend, {"line 0", "Where is that line, Anna?", "line 2"}, 3, 1);
        EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{3, 1}));
        EXPECT_EQ(out.result.translations,
                  (std::vector<std::string>{"es:line 0", "Where is that line, Anna?", "es:line 2"}))
            << "left in English as its source has it";
        EXPECT_EQ(out.result.warnings, std::vector<std::string>{row.warning});
        EXPECT_EQ(out.result.untranslated, std::vector<std::size_t>{1});
        EXPECT_EQ(out.result.echoed,
                  row.echoed == 1 ? std::vector<std::size_t>{1} : std::vector<std::size_t>{});
        EXPECT_EQ(out.result.progress,
                  (TranslationProgress{.total = 3, .done = 3, .failed = 1, .echoed = row.echoed}));
    }
}

TEST(Translator, AnAnswerThatMayHaveTranslatedTheContextGoesOutAgainWithoutIt) {
    // A model that answers every context line it is shown as a block of its own, first.
    const auto backend = std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) {
        std::vector<std::string> all = call.context;
        all.insert(all.end(), call.blocks.begin(), call.blocks.end());
        return answerFor(all);
    });
    const auto out = run(backend, {"Yes.", "No.", "Okay.", "Fine."}, 2, 1);
    const auto calls = backend->calls();
    ASSERT_EQ(calls.size(), 3U);
    EXPECT_EQ(calls[1].context, (std::vector<std::string>{"Yes.", "No."}));
    EXPECT_TRUE(calls[2].context.empty()) << "asked again without the lines it could answer";
    EXPECT_EQ(out.result.translations,
              (std::vector<std::string>{"es:Yes.", "es:No.", "es:Okay.", "es:Fine."}));
    ASSERT_EQ(out.result.warnings.size(), 1U);
    EXPECT_NE(out.result.warnings[0].find("Lote de 2 reintentado sin contexto"), std::string::npos)
        << out.result.warnings[0];
}

TEST(Translator, ABatchWhoseFirstBlockRepeatsTheLineBeforeGoesOutAgainWithoutContext) {
    // The second batch's answer starts with the translation of the line before it, shown as
    // context, and slides the rest; its first line is answered while the batch before is out.
    std::mutex mutex;
    std::condition_variable firstMayAnswer;
    bool secondAnswered = false;
    const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token) {
        std::unique_lock lock(mutex);
        if (call.blocks.front() == "We need to leave now.") {
            firstMayAnswer.wait(lock, [&] { return secondAnswered; });
            return answerFor(call.blocks);
        }
        secondAnswered = true;
        firstMayAnswer.notify_all();
        if (call.context.empty())
            return answerFor(call.blocks);
        return answerFor({"Why does nobody ever listen to me?", call.blocks[0]});
    });
    const std::vector<std::string> texts = {"We need to leave now.", "Why does nobody ever listen to me?",
                                            "Grab the black bag.", "Which one do you mean?"};
    const auto out = run(backend, texts, 2, 2);
    EXPECT_EQ(out.result.translations,
              (std::vector<std::string>{"es:We need to leave now.", "es:Why does nobody ever listen to me?",
                                        "es:Grab the black bag.", "es:Which one do you mean?"}));
    EXPECT_EQ(backend->calls().size(), 3U);
}

/// The translator's error of a run, or none when it succeeded.
std::optional<TranslationError> failureOfRun(const std::function<void()>& action) {
    // Exceptions of another type pass through to the test, so they are not mistaken for a run
    // without error.
    try {
        action();
    } catch (const TranslationError& error) {
        return error;
    }
    return std::nullopt;
}

// The sizes trace the halving, first half first: 10, its 5, that one's 2 and two single lines,
// then the 3 with its 1 and 2. These are eight failures with no success between them, so the other
// half of the first batch and the remaining 30 lines are not sent.
TEST(Translator, ADeadServiceStopsTheRunAfterEightFailuresInARow) {
    const auto backend = std::make_shared<ScriptedBackend>(
        [](const Call&, std::stop_token) -> std::string { throw TranslationError("servicio caído", false); });
    const auto error = failureOfRun([&] { run(backend, numbered(40), 10, 1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "servicio caído");
    EXPECT_TRUE(error->fatal());
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{10, 5, 2, 1, 1, 3, 1, 2}))
        << "the eighth failed request ends the run, halves and single lines alike";
}

// Ten of the twenty lines fail, more than the eight in a row that end a run, so a success must set
// the count back.
TEST(Translator, ASuccessBetweenFailuresKeepsTheRunGoing) {
    // Every other line fails: many failures, never two in a row.
    const auto backend = std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) {
        // The last character is the line's last digit. The codes of '0' to '9' start at the even
        // 48 and rise by one, so an odd code means an odd line.
        if (call.blocks.back().back() % 2 == 1)
            throw TranslationError("sobrecarga", false);
        return answerFor(call.blocks);
    });
    const auto out = run(backend, numbered(20), 1, 1);
    EXPECT_EQ(out.result.progress.failed, 10);
    EXPECT_EQ(out.result.translations[0], "es:line 0");
    EXPECT_EQ(out.result.translations[1], "line 1");
}

// "♪ ♪" comes through untouched but does not count as a translation: with "one" and "two" both
// given up, the run fails. The error is that of "two", the last request, now marked fatal.
TEST(Translator, ARunThatTranslatedNothingFailsWithTheLastError) {
    const auto backend =
        std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) -> std::string {
            throw TranslationError("no disponible: " + call.blocks.front(), false);
        });
    const auto error = failureOfRun([&] { run(backend, {"one", "two", "♪ ♪"}, 1, 1); });
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), "no disponible: two");
    EXPECT_TRUE(error->fatal());

    // A line served from the cache is a translation: the run succeeds with the rest given up.
    const auto cache = temporaryCache();
    cache->put("one", "uno");
    const auto out = run(backend, {"one", "two"}, 1, 1, cache);
    EXPECT_EQ(out.result.translations, (std::vector<std::string>{"uno", "two"}));
    EXPECT_EQ(out.result.progress.failed, 1);
    std::filesystem::remove(cache->path());
}

// The fatal error must win over the cancellation it causes: the caller gets "clave rechazada", not
// the CancellationError of the stopped batch. Of the twenty batches due, only the two already in
// flight are sent.
TEST(Translator, FatalFailureEndsTheRunAndStopsTheOtherBatches) {
    std::mutex mutex;
    std::condition_variable_any signal;
    bool secondEntered = false;
    bool secondSawStop = false;
    const auto backend = std::make_shared<ScriptedBackend>([&](const Call& call, std::stop_token stop) {
        std::unique_lock lock(mutex);
        if (call.blocks.front() == "line 0") {
            // Fail only once the sibling batch is in flight, so that it has to be stopped.
            signal.wait_for(lock, 10s, [&] { return secondEntered; });
            throw TranslationError("clave rechazada", true);
        }
        secondEntered = true;
        signal.notify_all();
        // The predicate is never true, so the wait ends by the stop or after 30 s. In the second
        // case the batch answers normally and secondSawStop stays false, which fails the test
        // instead of hanging it.
        if (signal.wait_for(lock, stop, 30s, [] { return false; }); stop.stop_requested()) {
            secondSawStop = true;
            throw CancellationError();
        }
        return answerFor(call.blocks);
    });
    try {
        run(backend, numbered(40), 2, 2);
        FAIL() << "no error";
    } catch (const TranslationError& error) {
        EXPECT_EQ(error.message(), "clave rechazada");
        EXPECT_TRUE(error.fatal());
    }
    EXPECT_TRUE(secondSawStop) << "the sibling batch was stopped";
    EXPECT_EQ(backend->inFlight(), 0) << "no request outlives the call";
    EXPECT_EQ(backend->batchSizes(), (std::vector<std::size_t>{2, 2})) << "no new batch, no split";
}

// Halving answers translation errors. An exception of another kind ends the run at the first
// request and reaches the caller with its type and message.
TEST(Translator, OtherErrorsPassUnchangedWithoutSplitting) {
    const auto backend = std::make_shared<ScriptedBackend>(
        [](const Call&, std::stop_token) -> std::string { throw std::runtime_error("conexión perdida"); });
    EXPECT_THROW(
        {
            try {
                run(backend, numbered(6), 6, 1);
            } catch (const std::runtime_error& error) {
                EXPECT_STREQ(error.what(), "conexión perdida");
                throw;
            }
        },
        std::runtime_error);
    EXPECT_EQ(backend->calls().size(), 1U);
}

// Thirty lines in batches of 5 are six batches, three of them at once. The stop comes with those
// three inside the engine, so a count of 3 shows that the rest did not start.
TEST(Translator, CallerStopCancelsPendingBatchesAndJoinsThem) {
    std::mutex mutex;
    std::condition_variable entered;
    int waiting = 0;
    const auto backend =
        std::make_shared<ScriptedBackend>([&](const Call&, std::stop_token stop) -> std::string {
            {
                std::lock_guard lock(mutex);
                ++waiting;
            }
            entered.notify_all();
            // Each request sleeps on a mutex and condition of its own, so the shared mutex stays
            // free for the others to count themselves in.
            std::mutex own;
            std::condition_variable_any never;
            std::unique_lock lock(own);
            never.wait_for(lock, stop, 30s, [] { return false; });
            throw CancellationError();
        });
    std::stop_source stop;
    std::exception_ptr outcome;
    // translateAll blocks, so it needs a thread of its own for the stop to come from outside. An
    // exception leaving this lambda would terminate the program, so it is stored and read after
    // the join.
    std::jthread job([&] {
        try {
            run(backend, numbered(30), 5, 3, nullptr, stop.get_token());
        } catch (...) {
            outcome = std::current_exception();
        }
    });
    {
        std::unique_lock lock(mutex);
        entered.wait_for(lock, 10s, [&] { return waiting == 3; });
    }
    stop.request_stop();
    job.join();
    ASSERT_TRUE(outcome);
    EXPECT_THROW(std::rethrow_exception(outcome), CancellationError);
    EXPECT_EQ(backend->inFlight(), 0);
    EXPECT_EQ(backend->calls().size(), 3U) << "no batch starts after the stop";
}

// A passing failure would send the batch out again in halves. With the stop already requested, the
// cancellation takes the place of both the halves and the TranslationError.
TEST(Translator, StopAfterAPassingFailureSendsNoHalves) {
    std::stop_source stop;
    const auto backend = std::make_shared<ScriptedBackend>([&](const Call&, std::stop_token) -> std::string {
        stop.request_stop(); // the engine noticed the stop too late and reports a passing failure
        throw TranslationError("respuesta vacía", false);
    });
    EXPECT_THROW(run(backend, numbered(8), 8, 1, nullptr, stop.get_token()), CancellationError);
    EXPECT_EQ(backend->calls().size(), 1U);
}

// Lost tags are those in the source but not in the translation; the foreign ⟪7⟫ and ⟪9⟫ bring no
// warning. The order is that of text, not of numbers: "⟪10⟫" precedes "⟪2⟫" because "1" sorts
// before "2". The quoted source shows its newline as a space and is cut short, here at 40
// characters.
TEST(Translator, LostPlaceholdersAreReportedSorted) {
    const auto backend = std::make_shared<ScriptedBackend>([](const Call& call, std::stop_token) {
        if (call.blocks.size() != 2)
            return answerFor(call.blocks);
        return std::string("#@#1#@#\n⟪0⟫Hola\n#@#2#@#\nnada ⟪7⟫ ⟪7⟫ ⟪9⟫");
    });
    const std::vector<std::string> texts = {"⟪0⟫Hello ⟪1⟫there, this is a long\nsecond line that goes on",
                                            "⟪2⟫x⟪10⟫y"};
    const auto out = run(backend, texts, 2, 1);
    EXPECT_EQ(out.result.warnings,
              (std::vector<std::string>{
                  "Se perdieron etiquetas de estilo [\"⟪1⟫\"] en: ⟪0⟫Hello ⟪1⟫there, this is a long second",
                  "Se perdieron etiquetas de estilo [\"⟪10⟫\", \"⟪2⟫\"] en: ⟪2⟫x⟪10⟫y"}));
    EXPECT_EQ(out.result.translations[0], "⟪0⟫Hola") << "the translation is kept anyway";
}

// Five of the six texts can be translated, which makes three requests of 2, 2 and 1. The second
// run finds all five in the file: cached is 5, done is 6 with the note sign, and its first report
// is also its last. The third run differs only in the name given to the cache, which alone keeps
// the entries apart.
TEST(Translator, SecondRunOverTheSameCacheSendsNothing) {
    const auto folder = Files::temporaryDirectory() / ("translator-cache-" + Files::newUUID());
    std::filesystem::create_directories(folder);
    const auto file = folder / "video.json";
    const std::vector<std::string> texts = {"One", "♪", "Two", "Three", "Four", "Five"};

    const auto first = std::make_shared<ScriptedBackend>();
    const auto firstRun = run(first, texts, 2, 2, std::make_shared<TranslationCache>(file, "guion|neutro"));
    EXPECT_EQ(first->calls().size(), 3U);

    const auto second = std::make_shared<ScriptedBackend>();
    const auto secondRun = run(second, texts, 2, 2, std::make_shared<TranslationCache>(file, "guion|neutro"));
    EXPECT_TRUE(second->calls().empty());
    EXPECT_EQ(secondRun.result.translations, firstRun.result.translations);
    EXPECT_EQ(secondRun.reports,
              (std::vector<TranslationProgress>{{.total = 6, .done = 6, .cached = 5, .failed = 0}}));

    const auto other = std::make_shared<ScriptedBackend>();
    run(other, texts, 2, 2, std::make_shared<TranslationCache>(file, "guion|espana"));
    EXPECT_EQ(other->calls().size(), 3U) << "another register does not reuse these translations";
    std::filesystem::remove_all(folder);
}

// An entry equal to its English source is refused and the line sent to the engine. An entry with a
// remark after a blank line is cut down to the translation and served, and only this one counts as
// cached.
TEST(Translator, ACachedTranslationPassesTheChecksOfAFreshOne) {
    const auto cache = temporaryCache();
    cache->put("Where were you last night?", "Where were you last night?");
    cache->put("Run now, please.", "¡Corré ya, por favor!\n\nEspero que te sirva.");
    const auto backend = std::make_shared<ScriptedBackend>();
    const auto out = run(backend, {"Where were you last night?", "Run now, please."}, 4, 1, cache);
    ASSERT_EQ(backend->calls().size(), 1U);
    EXPECT_EQ(backend->calls()[0].blocks, std::vector<std::string>{"Where were you last night?"})
        << "an English line in the cache is asked for again";
    EXPECT_EQ(out.result.translations,
              (std::vector<std::string>{"es:Where were you last night?", "¡Corré ya, por favor!"}));
    EXPECT_EQ(out.result.progress.cached, 1);
    std::filesystem::remove(cache->path());
}

// Settings below their range are raised to its lower end: one line per batch, no context, one
// batch at a time. Progress with a total of 0 gives fraction 0 instead of dividing by zero.
TEST(Translator, ClampsItsSettings) {
    const Translator translator(std::make_shared<ScriptedBackend>(), "inglés", SpanishVariant::latino, 0, -3,
                                -1, nullptr);
    EXPECT_EQ(translator.batchSize(), 1);
    EXPECT_EQ(translator.contextLines(), 0);
    EXPECT_EQ(translator.concurrency(), 1);
    EXPECT_DOUBLE_EQ((TranslationProgress{.total = 4, .done = 1}).fraction(), 0.25);
    EXPECT_DOUBLE_EQ(TranslationProgress{}.fraction(), 0.0);
}

} // namespace
} // namespace TalvoKit
