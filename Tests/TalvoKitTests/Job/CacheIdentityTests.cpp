/*
 * Runs translation jobs that share one cache folder against two local servers, and tells from the
 * request counts whether a translation came from the cache. The servers sign each answer with the
 * model's name, so the written file shows whose translation it holds.
 */
#include "Support/Media.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using Json = nlohmann::json;

/// A server whose every model answers each block with its own name before the text.
void answerAsTheModelAsked(Testing::ScriptedServer& server) {
    server.answerWith([](const Testing::Received& request) -> Testing::Answer {
        const Json body = Json::parse(request.body);
        const std::string model = body["model"];
        const std::string prompt = body["messages"][1]["content"];
        std::string answer = "PONG";
        // The last header is taken, so one mentioned earlier in the prompt is not parsed as
        // blocks. A prompt without any header is the start-up check and gets the plain PONG.
        if (const auto at = prompt.rfind(BlockProtocol::header); at != std::string::npos) {
            std::vector<std::pair<long long, std::string>> blocks;
            for (const auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
                blocks.emplace_back(number, model + ": " + text);
            answer = BlockProtocol::build(blocks);
        }
        return {200, Json{{"choices", Json::array({{{"message", {{"content", answer}}}}})}}.dump()};
    });
}

TEST(CacheIdentity, ATranslationIsServedAgainOnlyToTheModelAndServerThatMadeIt) {
    const Testing::TemporaryFolder folder;
    Testing::ScriptedServer server;
    Testing::ScriptedServer otherServer;
    answerAsTheModelAsked(server);
    answerAsTheModelAsked(otherServer);
    const auto source = folder.write("talk.en.srt", Testing::sampleSubRip);
    const auto output = folder / "talk.es.srt";

    struct Row {
        std::string name;
        const Testing::ScriptedServer& server;
        std::string model;
        bool sends;
    };
    // The order matters, because a row finds in the cache what earlier rows stored: the third
    // reuses the first row's work, while the fourth differs from it only in the server's address.
    const std::vector<Row> rows = {
        {"first run of model a", server, "a", true},
        {"another model on the same server", server, "b", true},
        {"model a again", server, "a", false},
        {"model a of another server", otherServer, "a", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The servers keep counting across rows, so each row measures only its own increase.
        const std::size_t before = row.server.requestCount();
        const auto engine = std::make_shared<OpenAICompatibleBackend>(row.server.url("/v1"), row.model, "",
                                                                      "Otro servicio", 0.3, 10);
        const TranslationJob job({}, engine, {}, folder / "cache");
        job.run(source, [](const JobUpdate&) {}, {});
        EXPECT_NE(Files::readAll(output).find(row.model + ": Hello there."), std::string::npos)
            << "the lines are the model's own";
        // The start-up check accounts for one request, so a cached run adds at most 1 and yields
        // false, while a run that sends blocks adds 2 or more.
        EXPECT_EQ(row.server.requestCount() - before > 1, row.sends) << "beyond the start-up check";
        // Removed so that the next row can only read a file it wrote itself.
        fs::remove(output);
    }
}

} // namespace
} // namespace TalvoKit
