/*
 * Drives whole translation jobs against a scripted model and checks the finished subtitle files,
 * warnings and token counts. The fixture writes an English source and answers from two fixed
 * tables, one for translating and one for condensing, so the expected line breaks and reading
 * speeds can be worked out by hand. Tests run a job through the fixture's helpers, then read back
 * either the written file or the block requests the server recorded. The cue timings, the tables
 * and the expected figures depend on one another and must be changed together.
 */
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <nlohmann/json.hpp>

// The job's last word on readability: cues broken again to fit, too-fast cues told or
// shortened, and what the run would cost, against a scripted service.

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

// The timings choose the cases: cue 1 has 4 seconds and two source lines, cue 2 has 10 seconds but
// a single line of 59 characters, and cues 3 and 4 last only 0.5 and 0.3 seconds, too short for
// their translations.
const std::string english =
    "1\n00:00:01,000 --> 00:00:05,000\nI never thought I'd come back\nto this city after so many years.\n\n"
    "2\n00:00:06,000 --> 00:00:16,000\nThis line is already much longer than forty-two characters.\n\n"
    "3\n00:00:17,000 --> 00:00:17,500\nGo, go!\n\n"
    "4\n00:00:18,000 --> 00:00:18,300\nRun!\n";

/// What the scripted model makes of each English cue, and of each Spanish one it is asked to
/// shorten.
const std::map<std::string, std::string> translations = {
    {"I never thought I'd come back\nto this city after so many years.",
     "Nunca pensé que iba a volver a esta ciudad después de tantos años"},
    {"This line is already much longer than forty-two characters.",
     "Esta línea ya es mucho más larga que cuarenta y dos caracteres"},
    {"Go, go!", "¡Vamos, vamos, rápido!"},
    {"Run!", "¡Corré!"},
};
// The keys are the Spanish values of the table above, since condensing sends the translation and
// not the source. The first answer goes from 22 characters to 7; the second would grow from 7 to
// 16.
const std::map<std::string, std::string> shortenings = {
    {"¡Vamos, vamos, rápido!", "¡Vamos!"},
    {"¡Corré!", "¡Corré ya mismo!"}, // not shorter: must be thrown away
};

// Every test gets its own folder and server, so files and recorded requests do not carry over from
// one test to another.
class CueFittingJobTest : public ::testing::Test {
protected:
    CueFittingJobTest() {
        server.answerWith([](const Testing::Received& request) {
            const auto body = Json::parse(request.body);
            const std::string system = body["messages"][0]["content"];
            const std::string prompt = body["messages"][1]["content"];
            std::string content = "PONG";
            if (const auto at = prompt.rfind(BlockProtocol::header); at != std::string::npos) {
                // Only the opening words of the system text tell a condensing request from a
                // translating one, so they must match the product's prompt. The lookup below
                // throws for a text missing from the table, so a block sent in an unexpected form
                // gets no made-up translation.
                const auto& table = system.starts_with("Sos un editor") ? shortenings : translations;
                std::vector<std::pair<long long, std::string>> blocks;
                for (const auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
                    blocks.emplace_back(number, table.at(text));
                content = BlockProtocol::build(blocks);
            }
            // Every reply reports the same usage, even the one to the start-up check, so a token
            // total shows how many requests the job counted: 1000 sent means one, 2000 means two.
            const Json usage = {{"prompt_tokens", 1000}, {"completion_tokens", 100}};
            return Testing::Answer{
                200, Json{{"choices", {{{"message", {{"content", content}}}}}}, {"usage", usage}}.dump()};
        });
        Files::write(source, english);
    }

    TranslationJob job(JobOptions options) const {
        // With the cache on, a second run in the same test could be answered without any request,
        // and the request and token counts would no longer hold.
        options.useCache = false;
        // Each case of a test writes over the translation the one before it wrote.
        options.overwrite = true;
        return TranslationJob({}, engine, std::move(options), folder / "cache");
    }

    JobResult run(JobOptions options = {}, std::vector<JobUpdate>* updates = nullptr) const {
        return job(std::move(options))
            .run(source,
                 [&](const JobUpdate& update) {
                     if (updates)
                         updates->push_back(update);
                 },
                 {});
    }

    std::vector<std::string> written() const {
        return Subtitles::parse(Files::readAll(folder / "movie.es.srt"), SubtitleFormat::srt)->texts();
    }

    /// The requests that carried blocks, with their system text first.
    std::vector<std::pair<std::string, std::string>> blockRequests() const {
        // The start-up check has no block header and is left out, so the size of the result is the
        // number of batches sent, in order of arrival.
        std::vector<std::pair<std::string, std::string>> found;
        for (const auto& request : server.received()) {
            const auto body = Json::parse(request.body);
            const std::string prompt = body["messages"][1]["content"];
            if (prompt.find(BlockProtocol::header) != std::string::npos)
                found.emplace_back(body["messages"][0]["content"], prompt);
        }
        return found;
    }

    // The declaration order matters: the engine's initialiser needs the server's port and the
    // source path needs the folder, and members are initialised from top to bottom.
    Testing::TemporaryFolder folder;
    Testing::ScriptedServer server;
    std::shared_ptr<OpenAICompatibleBackend> engine =
        std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "", "Local", 0.3, 10);
    fs::path source = folder / "movie.en.srt";
};

TEST_F(CueFittingJobTest, TranslatedLinesAreBrokenAgainToFitAndTooFastCuesAreTold) {
    std::vector<JobUpdate> updates;
    const auto result = run({}, &updates);
    EXPECT_EQ(written(), (std::vector<std::string>{
                             "Nunca pensé que iba a volver\na esta ciudad después de tantos años",
                             "Esta línea ya es mucho más larga que cuarenta y dos caracteres",
                             "¡Vamos, vamos, rápido!",
                             "¡Corré!",
                         }))
        << "a source over the limits keeps the model's line";
    // Cue 3 has 22 characters in 0.5 seconds, which is 44 a second, and cue 4 has 7 in 0.3, which
    // is 23.3. Cue 1 stays just under the limit of 17 with 65 characters in 4 seconds, or 16.25.
    EXPECT_EQ(result.fastCues, 2);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "Línea 3 muy rápida para leer: 44 caracteres por segundo (el límite es 17)",
                  "Línea 4 muy rápida para leer: 23,3 caracteres por segundo (el límite es 17)",
              }));
    EXPECT_EQ(result.tokens, (TokenUsage{.input = 1000, .output = 100}))
        << "one batch; the start-up check is free";
    // Searches backwards because the finished count and token totals are in the last update of the
    // translating stage, which other stages may follow.
    const auto last = std::find_if(updates.rbegin(), updates.rend(),
                                   [](const JobUpdate& u) { return u.stage == JobStage::translating; });
    ASSERT_NE(last, updates.rend());
    EXPECT_EQ(last->detail, "4 de 4  ·  Tokens: 1.000 enviados · 100 recibidos");
}

TEST_F(CueFittingJobTest, AGlossaryNameIsNeverSplitOverTwoLines) {
    // The balanced break falls between "volver" and "a esta ciudad"; the name keeps it whole.
    const fs::path glossary = folder / "names.tsv";
    // The source term runs across the line break of cue 1. Its translation covers characters 23 to
    // 42, so breaking after it gives lines of 42 and 22, while breaking before it would leave 43
    // on the second line.
    Files::write(glossary, "come back to this city\tvolver a esta ciudad\n");
    run({.glossaryFile = glossary});
    EXPECT_EQ(written()[0], "Nunca pensé que iba a volver a esta ciudad\ndespués de tantos años");
}

TEST_F(CueFittingJobTest, AnASSScriptGetsHardBreaksWhereItsEventsMayMove) {
    // The model answers every event with one long line, its codes kept in front.
    server.answerWith([](const Testing::Received& request) {
        const std::string prompt = Json::parse(request.body)["messages"][1]["content"];
        std::string content = "PONG";
        if (const auto at = prompt.rfind(BlockProtocol::header); at != std::string::npos) {
            std::vector<std::pair<long long, std::string>> blocks;
            for (const auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
                blocks.emplace_back(number,
                                    text.substr(0, text.find_first_not_of("⟪0123456789⟫")) +
                                        "Nunca pensé que iba a volver a esta ciudad después de tantos años");
            content = BlockProtocol::build(blocks);
        }
        return Testing::Answer{200, Json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
    });
    // The three events differ in one thing each: the first has a hard break and is free to move,
    // the second has a break but a fixed position, and the third has no break at all.
    const std::string events =
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:05.00,Default,,0,0,0,,I never thought\\Nto come back here.\n"
        "Dialogue: 0,0:00:06.00,0:00:10.00,Default,,0,0,0,,{\\pos(10,10)}I never thought\\Nto come back.\n"
        "Dialogue: 0,0:00:11.00,0:00:15.00,Default,,0,0,0,,I never thought to come back.\n";
    const fs::path script = folder / "movie.en.ass";
    Files::write(script, "[Script Info]\nWrapStyle: 0\n\n" + events);
    job({}).run(script, [](const JobUpdate&) {}, {});
    const std::string written = Files::readAll(folder / "movie.es.ass");
    // The two commas end the empty Effect field and the newline ends the event, so each search
    // matches a whole text. Without them the search for the third event would also match inside
    // the second.
    EXPECT_NE(written.find(",,Nunca pensé que iba a volver\\Na esta ciudad después de tantos años\n"),
              std::string::npos)
        << written;
    EXPECT_NE(
        written.find(",,{\\pos(10,10)}Nunca pensé que iba a volver a esta ciudad después de tantos años\n"),
        std::string::npos)
        << "a positioned event keeps the model's line";
    EXPECT_NE(written.find(",,Nunca pensé que iba a volver a esta ciudad después de tantos años\n"),
              std::string::npos)
        << "an event without \\N in a script that wraps itself is left to the renderer";
}

TEST_F(CueFittingJobTest, KeepingTheBreaksAndOtherLimitsAreHonoured) {
    run({.rebreakLines = false});
    EXPECT_EQ(written()[0], "Nunca pensé que iba a volver a esta ciudad después de tantos años");
    // Also raises the speed limit to 50, above the 44 characters a second of the fastest cue.
    run({.lineLimits = {.maxLineLength = 70, .maxLines = 1}, .maxReadingSpeed = 50});
    EXPECT_EQ(written()[0], "Nunca pensé que iba a volver a esta ciudad después de tantos años")
        << "the source's two lines break the one-line limit: left as the model wrote it";
    // Now the source's two lines are within the limits, but the 65 characters fit in a line of 70,
    // so there is nothing to break.
    const auto wide = run({.lineLimits = {.maxLineLength = 70, .maxLines = 2}, .maxReadingSpeed = 50});
    EXPECT_EQ(written()[0], "Nunca pensé que iba a volver a esta ciudad después de tantos años");
    EXPECT_EQ(wide.fastCues, 0);
}

TEST_F(CueFittingJobTest, CondensingShortensOnlyTheFastCuesAndDiscardsALongerAnswer) {
    const auto result = run({.condense = true});
    // Relies on the order of arrival: the translating batch comes first, and the condensing one
    // can only follow once its speeds are known.
    const auto asked = blockRequests();
    ASSERT_EQ(asked.size(), 2U) << "one translation batch, one condensing batch";
    // The budgets are rounded down: 0.5 × 17 = 8.5 gives 8 and 0.3 × 17 = 5.1 gives 5. The blocks
    // are numbered anew, so cues 3 and 4 appear as 1 and 2.
    EXPECT_NE(asked[1].second.find("- Bloque 1: 8\n- Bloque 2: 5\n"), std::string::npos)
        << "each block's budget: its seconds at 17 characters a second";
    EXPECT_EQ(asked[1].second.find("Nunca"), std::string::npos) << "only the fast cues are sent";

    EXPECT_EQ(written()[2], "¡Vamos!");
    EXPECT_EQ(written()[3], "¡Corré!") << "an answer that is not shorter is thrown away";
    // Cue 3 now reads at 7 / 0.5 = 14 characters a second, under the limit, while cue 4 keeps its
    // 23.3 and its warning.
    EXPECT_EQ(result.fastCues, 1);
    EXPECT_EQ(result.tokens, (TokenUsage{.input = 2000, .output = 200}))
        << "the condensing request counts too";
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "Se acortaron 1 de 2 subtítulos muy rápidos para leer.",
                  "Línea 4 muy rápida para leer: 23,3 caracteres por segundo (el límite es 17)",
              }));
}

TEST_F(CueFittingJobTest, TheEstimateMatchesTheRequestsARunThenSends) {
    // Four cues in batches of two make two requests, and a context line makes the prompts depend
    // on neighbouring cues, which the estimate has to reproduce as well.
    const JobOptions options{.batchSize = 2, .contextLines = 1};
    const TokenEstimate estimate = job(options).estimate(source, {});
    // This counts every request, so it also shows that estimating skips the start-up check. It has
    // to come before the run below.
    EXPECT_EQ(server.requestCount(), 0U) << "an estimate sends nothing";
    EXPECT_FALSE(fs::exists(folder / "movie.es.srt"));

    job(options).run(source, [](const JobUpdate&) {}, {});
    const auto sent = blockRequests();
    EXPECT_EQ(estimate.requests, sent.size());
    EXPECT_EQ(estimate.texts, 4U);
    // Converted to tokens request by request, from the system text and prompt as the server
    // received them, so a change in the wording of either is followed without touching the test.
    std::int64_t input = 0;
    for (const auto& [system, prompt] : sent)
        input += TokenEstimate::tokensFor(TokenEstimate::characters(system + prompt),
                                          engine->charactersPerToken());
    EXPECT_EQ(estimate.tokens.input, input) << "the estimate counts the very prompts the run sends";
    EXPECT_GT(estimate.tokens.output, 0);
    EXPECT_TRUE(estimate.described().starts_with("2 pedidos · Tokens: ~")) << estimate.described();
}

} // namespace
} // namespace TalvoKit
