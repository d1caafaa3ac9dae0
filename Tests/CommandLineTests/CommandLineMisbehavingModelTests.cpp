/*
 * Runs the command line against a scripted local server that plays faulty language models and a
 * broken connection, then judges the exit status, the JSON report and the SubRip file left on
 * disk. The same fixed list of lines feeds both the source file and the expected translations, so
 * each written cue can be checked against its own line. Requests whose prompt lacks the block
 * header get a plain PONG, and the others are parsed back into a batch and answered in the
 * service's own JSON. The last test needs no server, since it expects the base URL to be refused.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/MisbehavingModels.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/SrtDocument.h"

#include <atomic>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;
using namespace Testing;

/// The document of `MisbehavingModels::lines()` as a SubRip file, one cue a second.
std::string subRipOfLines() {
    std::string text;
    const auto lines = MisbehavingModels::lines();
    // Cue k starts at second k + 1 and lasts 800 ms: k = 0 gives 00:00:01,000 to 00:00:01,800, and
    // k = 9 drops the padding zero to give 10. Distinct, non-overlapping times let a test spot a
    // misplaced line. The minutes stay at 00, so the timestamps hold for at most 59 lines.
    for (std::size_t k = 0; k < lines.size(); ++k) {
        const std::string second = (k + 1 < 10 ? "0" : "") + std::to_string(k + 1);
        text += std::to_string(k + 1) + "\n00:00:" + second + ",000 --> 00:00:" + second + ",800\n" +
                lines[k] + "\n\n";
    }
    return text;
}

/// A local OpenAI-compatible server whose every translation is the model's answer; an answer the
/// model cut is marked as the token limit's.
void serve(ScriptedServer& server, const MisbehavingModels::Model& model) {
    // The handler keeps a reference to the model, so the model must outlive the server's last
    // request.
    server.answerWith([&model](const Received& request) -> Answer {
        const Json body = Json::parse(request.body);
        const std::string prompt = body["messages"][1]["content"];
        // Stands for requests that carry no batch, which must not reach the model because there is
        // nothing to parse into one.
        TranslationBackend::Reply reply{"PONG"};
        if (prompt.find(BlockProtocol::header) != std::string::npos)
            reply = model.answer(MisbehavingModels::batchOf(prompt));
        return {200, Json{{"choices", Json::array({{{"message", {{"content", reply.text}}},
                                                    {"finish_reason", reply.cut ? "length" : "stop"}}})}}
                         .dump()};
    });
}

TEST(CommandLineMisbehavingModels, NoLineLandsUnderAnotherLinesTimeAndScriptsCanTellWhatStayedInEnglish) {
    const TemporaryFolder folder;
    const IsolatedCommandLine commandLine(folder.path());
    const auto source = folder.write("talk.en.srt", subRipOfLines());
    const auto output = folder / "talk.es.srt";
    const auto lines = MisbehavingModels::lines();
    for (const auto& model : MisbehavingModels::all()) {
        SCOPED_TRACE(model.name);
        // A fresh server for each model starts the request count at zero.
        ScriptedServer server;
        serve(server, model);
        const auto result =
            commandLine.run({"translate", "--provider", "local", "--base-url", server.url("/v1"), "--model",
                             "m", "--batch-size", std::to_string(MisbehavingModels::batchSize),
                             "--context-lines", std::to_string(MisbehavingModels::contextLines),
                             "--concurrency", "1", "--no-cache", "--json", source.string()});
        EXPECT_EQ(server.requestCount(), model.requests + 1) << "the start-up check and the translation";
        // A failing model must leave no output at all, so there is nothing to compare or remove
        // before the next one.
        if (model.fails) {
            EXPECT_EQ(result.status, 1) << result.stderrText;
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        EXPECT_EQ(result.status, model.untranslated > 0 ? 3 : 0) << result.stderrText;
        // Parsing throws on any stray text, so this also proves that standard output holds nothing
        // but the JSON.
        const Json report = Json::parse(result.stdoutText);
        EXPECT_EQ(report["failedLines"], model.untranslated);
        std::vector<int> inEnglish;
        for (std::size_t k = 0; k < lines.size(); ++k)
            if (SrtDocument::parse(Files::readAll(output))->cues[k].text == lines[k])
                inEnglish.push_back(static_cast<int>(k) + 1);
        EXPECT_EQ(report["failedLineNumbers"].get<std::vector<int>>(), inEnglish) << "named by number";
        EXPECT_EQ(report["echoedLineNumbers"].size(), report["echoedLines"].get<std::size_t>());
        const auto written = SrtDocument::parse(Files::readAll(output));
        // The source goes through the same parser, so times are compared in the same form.
        const auto original = SrtDocument::parse(subRipOfLines());
        ASSERT_EQ(written->cues.size(), lines.size()) << "no cue made up, none lost";
        int english = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            EXPECT_EQ(written->cues[k].start, original->cues[k].start);
            EXPECT_EQ(written->cues[k].end, original->cues[k].end);
            // A cue may hold its own English line or that line's translation. A neighbour's
            // translation matches neither and fails here.
            if (written->cues[k].text == lines[k])
                ++english;
            else
                EXPECT_EQ(written->cues[k].text, MisbehavingModels::translated(lines[k]));
        }
        EXPECT_EQ(english, model.untranslated);
        // Without this, the next failing model would find the old file and break the check that no
        // output exists.
        fs::remove(output);
    }
}

/// An engine the command line can point at a local server, and its service's wire format.
struct WireFormat {
    std::string provider;
    std::string base;
    std::string keyVariable;
    // Where the request body holds the prompt, since each service nests it differently.
    Json::json_pointer prompt;
    // Wraps plain text in the reply body that the service would send.
    std::function<std::string(const std::string& text)> answer;
};

std::vector<WireFormat> wireFormats() {
    return {
        {"local", "/v1", "OPENAI_API_KEY", Json::json_pointer("/messages/1/content"),
         [](const std::string& text) {
             return Json{{"choices", {{{"message", {{"content", text}}}}}}}.dump();
         }},
        {"anthropic", "/v1", "ANTHROPIC_API_KEY", Json::json_pointer("/messages/0/content"),
         [](const std::string& text) {
             return Json{{"content", Json::array({{{"type", "text"}, {"text", text}}})}}.dump();
         }},
        {"gemini", "/v1beta", "GEMINI_API_KEY", Json::json_pointer("/contents/0/parts/0/text"),
         [](const std::string& text) {
             return Json{
                 {"candidates", Json::array({{{"content", {{"parts", Json::array({{{"text", text}}})}}}}})}}
                 .dump();
         }},
    };
}

TEST(CommandLineMisbehavingModels, AConnectionThatBreaksMidAnswerCostsARetryOnEveryEngine) {
    const TemporaryFolder folder;
    const IsolatedCommandLine commandLine(folder.path());
    const auto source = folder.write("talk.en.srt", subRipOfLines());
    const auto lines = MisbehavingModels::lines();
    for (const auto& format : wireFormats()) {
        SCOPED_TRACE(format.provider);
        ScriptedServer server;
        // Atomic because the server may call the handler from another thread, and this run does
        // not set the concurrency to 1.
        std::atomic<int> translations = 0;
        server.answerWith([&](const Received& request) -> Answer {
            const std::string prompt = Json::parse(request.body).at(format.prompt);
            if (prompt.find(BlockProtocol::header) == std::string::npos)
                return {200, format.answer("PONG")};
            // The text is a correct translation, so the cut is the only fault. The counter is read
            // before it grows: the first translation sees 0 and a 400-byte body stops after 200,
            // while later ones see 1 or more and arrive whole. The PONG reply returns earlier and
            // so never uses up the cut.
            const std::string body =
                format.answer(MisbehavingModels::good(MisbehavingModels::batchOf(prompt)).text);
            // The first translation comes cut half way, and the connection closed.
            return {.status = 200,
                    .body = body,
                    .cutAfter = translations++ == 0 ? std::optional(body.size() / 2) : std::nullopt};
        });
        // The output of the previous engine is still in the folder, hence --overwrite.
        const auto result = commandLine.run({"translate", "--provider", format.provider, "--base-url",
                                             server.url(format.base), "--model", "m", "--no-cache",
                                             "--no-brief", "--overwrite", source.string()},
                                            {format.keyVariable + "=sk-local"});
        // Status 0 rather than 3 means the retry recovered every line, with none left in English.
        EXPECT_EQ(result.status, 0) << result.stderrText;
        const auto written = SrtDocument::parse(Files::readAll(folder / "talk.es.srt"));
        ASSERT_EQ(written->cues.size(), lines.size());
        for (std::size_t k = 0; k < lines.size(); ++k)
            EXPECT_EQ(written->cues[k].text, MisbehavingModels::translated(lines[k]));
    }
}

TEST(CommandLineMisbehavingModels, AnAnthropicKeyTravelsOnlyToAPrivateAddress) {
    const TemporaryFolder folder;
    const IsolatedCommandLine commandLine(folder.path());
    const auto source = folder.write("talk.en.srt", subRipOfLines());
    const auto result = commandLine.run({"translate", "--provider", "anthropic", "--base-url",
                                         "http://gateway.example.com/v1", source.string()},
                                        {"ANTHROPIC_API_KEY=sk-local"});
    EXPECT_EQ(result.status, 1) << result.stderrText;
    // A failed connection could also end with status 1, so the message is what shows that the
    // plain http URL itself was refused.
    EXPECT_NE(result.stderrText.find("tiene que empezar con https://"), std::string::npos)
        << result.stderrText;
    EXPECT_FALSE(std::filesystem::exists(folder / "talk.es.srt"));
}

} // namespace
} // namespace TalvoKit
