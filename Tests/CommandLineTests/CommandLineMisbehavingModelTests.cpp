/*
 * Runs whole translations against a server that answers as each of a set of misbehaving models
 * would, and compares the written subtitles with the source, cue by cue. The lines become a SubRip
 * file, the server turns each prompt into the model's answer, and the program's requests, exit
 * status, JSON report and output are checked against what the model declares. A line may stay in
 * English, but it may not carry the translation of another.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/MisbehavingModels.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/SrtDocument.h"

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
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // The cue number is also its second, padded to two digits: the first cue runs from
        // 00:00:01,000 to 00:00:01,800 and the tenth starts at 00:00:10,000. Ending at 800 ms
        // keeps neighbours from touching. This holds for fewer than sixty lines.
        const std::string second = (k + 1 < 10 ? "0" : "") + std::to_string(k + 1);
        text += std::to_string(k + 1) + "\n00:00:" + second + ",000 --> 00:00:" + second + ",800\n" +
                lines[k] + "\n\n";
    }
    return text;
}

/// A local OpenAI-compatible server whose every translation is the model's answer; an answer the
/// model cut is marked as the token limit's.
void serve(ScriptedServer& server, const MisbehavingModels::Model& model) {
    // The model is captured by reference, so it has to outlive the server's use of this handler.
    server.answerWith([&model](const Received& request) -> Answer {
        const Json body = Json::parse(request.body);
        const std::string prompt = body["messages"][1]["content"];
        // PONG answers the start-up check; a prompt with the block header is a batch and gets the
        // model's answer instead.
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
        // A new server for each model, so that its request count starts from zero.
        ScriptedServer server;
        serve(server, model);
        // All the models translate the same file, so without --no-cache one could be served the
        // lines an earlier one translated. The batch size and context are the ones the models'
        // expectations are written for.
        const auto result =
            commandLine.run({"translate", "--provider", "local", "--base-url", server.url("/v1"), "--model",
                             "m", "--batch-size", std::to_string(MisbehavingModels::batchSize),
                             "--context-lines", std::to_string(MisbehavingModels::contextLines),
                             "--concurrency", "1", "--no-cache", "--json", source.string()});
        EXPECT_EQ(server.requestCount(), model.requests + 1) << "the start-up check and the translation";
        // A model that fails must leave no output at all, not one with the lines that did arrive.
        if (model.fails) {
            EXPECT_EQ(result.status, 1) << result.stderrText;
            EXPECT_FALSE(fs::exists(output));
            continue;
        }
        // Status 3 means that the file was written but some lines stayed in English, which a
        // script can tell from success (0) and from failure (1).
        EXPECT_EQ(result.status, model.untranslated > 0 ? 3 : 0) << result.stderrText;
        const Json report = Json::parse(result.stdoutText);
        EXPECT_EQ(report["failedLines"], model.untranslated);
        const auto written = SrtDocument::parse(Files::readAll(output));
        const auto original = SrtDocument::parse(subRipOfLines());
        // An assertion, because the loop below indexes the written cues by source line.
        ASSERT_EQ(written->cues.size(), lines.size()) << "no cue made up, none lost";
        int english = 0;
        for (std::size_t k = 0; k < lines.size(); ++k) {
            SCOPED_TRACE(lines[k]);
            EXPECT_EQ(written->cues[k].start, original->cues[k].start);
            EXPECT_EQ(written->cues[k].end, original->cues[k].end);
            // Each cue has two acceptable texts: its own line untouched, or the translation of
            // that same line. A translation shifted by one cue matches neither and fails.
            if (written->cues[k].text == lines[k])
                ++english;
            else
                EXPECT_EQ(written->cues[k].text, MisbehavingModels::translated(lines[k]));
        }
        EXPECT_EQ(english, model.untranslated);
        // Otherwise the next model that fails would find this file and seem to have written it.
        fs::remove(output);
    }
}

} // namespace
} // namespace TalvoKit
