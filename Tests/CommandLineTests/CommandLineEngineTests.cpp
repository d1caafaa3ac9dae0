#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// The command line with engines other than the offline one, each run with a private home so
/// that no real settings, cache or keys are touched.
class CommandLineEngineTest : public ::testing::Test {
protected:
    ProcessResult cli(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                      std::optional<std::string> input = std::nullopt) const {
        return commandLine.run(arguments, extra, std::move(input));
    }

    fs::path makeVideo() {
        const auto srt = folder.write("en.srt", Testing::sampleSubRip);
        auto arguments = Testing::tinyVideoInput();
        arguments.insert(arguments.end(),
                         {"-i", srt.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:s", "copy",
                          "-metadata:s:s:0", "language=eng", (folder / "movie.mkv").string()});
        Testing::makeWithFFmpeg(arguments);
        return folder / "movie.mkv";
    }

    bool workFoldersLeft() const { return commandLine.workFoldersLeft(); }

    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineEngineTest, AMissingRequirementStopsBeforeAnyFileIsTouched) {
    const auto video = makeVideo();
    const auto result = cli({"translate", "--provider", "gemini", video.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.stderrText,
        "Falta la API key de Google Gemini. Cargala en Ajustes; la sacás de aistudio.google.com/apikey.\n");
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));

    const auto noModel = cli({"translate", "--provider", "local", video.string()});
    EXPECT_EQ(noModel.status, 1);
    EXPECT_NE(noModel.stderrText.find(
                  "Elegí un modelo en Ajustes: apretá «Buscar» para ver los que ofrece Modelo local."),
              std::string::npos);
}

TEST_F(CommandLineEngineTest, CheckAndModelsSpeakToTheChosenService) {
    Testing::ScriptedServer server;
    server.answerWith([](const Testing::Received& request) -> Testing::Answer {
        if (request.target.ends_with("/models"))
            return {200, R"({"data":[{"id":"qwen3:8b"},{"id":"llama3.2"}]})"};
        return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
    });
    const auto models = cli({"models", "--provider", "local", "--base-url", server.url("/v1")});
    EXPECT_EQ(models.status, 0) << models.stderrText;
    EXPECT_EQ(models.stdoutText, "llama3.2\nqwen3:8b\n");

    const auto check =
        cli({"check", "--provider", "local", "--base-url", server.url("/v1"), "--model", "qwen3:8b"});
    EXPECT_EQ(check.status, 0) << check.stderrText;
    EXPECT_EQ(check.stdoutText, "Modelo local respondió correctamente. Todo listo.\n");

    EXPECT_EQ(cli({"check", "--provider", "echo"}).stdoutText,
              "Prueba (sin traducir) respondió correctamente. Todo listo.\n");
}

TEST_F(CommandLineEngineTest, TheEnvironmentCanCarryTheKey) {
    Testing::ScriptedServer server;
    server.answerWith([](const Testing::Received&) -> Testing::Answer {
        return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
    });
    const auto check =
        cli({"check", "--provider", "openai", "--base-url", server.url("/v1"), "--model", "gpt"},
            {"OPENAI_API_KEY=sk-from-environment"});
    EXPECT_EQ(check.status, 0) << check.stderrText;
    ASSERT_GE(server.requestCount(), 1U);
    EXPECT_EQ(server.received().back().header("Authorization"), "Bearer sk-from-environment");
}

TEST_F(CommandLineEngineTest, KeysAreStoredFromStandardInputOnly) {
    if (std::getenv("DORAVIVA_IN_TEST_SESSION") == nullptr) // NOLINT(concurrency-mt-unsafe)
        GTEST_SKIP() << "run through scripts/test, which provides a throwaway keyring";
    // The key store is the session's, not the private home's: use an account no test shares.
    const auto stored = cli({"key", "set", "meta"}, {}, "llama-key-123\n");
    ASSERT_EQ(stored.status, 0) << stored.stderrText;
    EXPECT_EQ(stored.stdoutText, "Se guardó la API key de Meta Llama.\n");
    EXPECT_EQ(stored.stdoutText.find("llama-key-123"), std::string::npos);

    Testing::ScriptedServer server;
    server.answerWith([](const Testing::Received&) -> Testing::Answer {
        return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
    });
    EXPECT_EQ(cli({"check", "--provider", "meta", "--base-url", server.url("/v1"), "--model", "m"}).status,
              0);
    EXPECT_EQ(server.received().back().header("Authorization"), "Bearer llama-key-123");

    EXPECT_EQ(cli({"key", "clear", "meta"}).status, 0);
    EXPECT_EQ(cli({"check", "--provider", "meta", "--model", "m"}).stderrText,
              "Falta la API key de Meta Llama. Cargala en Ajustes; la sacás de llama.developer.meta.com.\n");
}

TEST_F(CommandLineEngineTest, AStopSignalCancelsARunningJobCleanly) {
    const auto video = makeVideo();
    Testing::ScriptedServer server;
    server.holdTranslations();
    const auto result =
        commandLine.stoppedAfterTwoSeconds("translate --provider local --model m --base-url '" +
                                           server.url("/v1") + "' '" + video.string() + "'");
    EXPECT_EQ(Text::trimmed(result.stdoutText), "130") << result.stderrText;
    EXPECT_NE(result.stderrText.find("Operación cancelada."), std::string::npos) << result.stderrText;
    EXPECT_GE(server.requestCount(), 2U) << "the translation had started";
    EXPECT_FALSE(workFoldersLeft());
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));
}

} // namespace
} // namespace TalvoKit
