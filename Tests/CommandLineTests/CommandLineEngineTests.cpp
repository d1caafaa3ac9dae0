/*
 * Runs the real program against engines that need a key, a model or a server, with a scripted
 * local server standing for the service. The tests follow a run from its requirements, through the
 * start-up check whose prompt contains PONG, to the translation requests, and then look at the
 * exit status, the messages and the files left. Two of them end the program halfway, one with a
 * signal it can handle and one with SIGKILL. The fixture gives each test its own folder and home;
 * the key store is the exception, being shared by the session.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include <atomic>
#include <csignal>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// The command line with engines other than the offline one, each run with a private home so
/// that no real settings, cache or keys are touched.
class CommandLineEngineTest : public ::testing::Test {
protected:
    // `extra` adds NAME=value entries to the environment of this run alone, and `input` is what
    // the program reads from standard input.
    ProcessResult cli(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                      std::optional<std::string> input = std::nullopt) const {
        return commandLine.run(arguments, extra, std::move(input));
    }

    fs::path makeVideo() const { return Testing::SampleVideo::englishMovie(folder / "movie.mkv"); }

    bool workFoldersLeft() const { return commandLine.workFoldersLeft(); }

    // Declared before `commandLine`, which is built from its path: members are initialized in
    // order of declaration, and destroyed in the reverse one.
    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineEngineTest, AMissingRequirementStopsBeforeAnyFileIsTouched) {
    const auto video = makeVideo();
    // No key is given in the environment or stored in this home, so the run ends at the
    // requirement with no server involved.
    const auto result = cli({"translate", "--provider", "gemini", video.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(
        result.stderrText,
        "Falta la API key de Google Gemini. Cargala en Ajustes; la sacás de aistudio.google.com/apikey.\n");
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));

    // The local engine gets past the key and stops at its own requirement, a chosen model.
    const auto noModel = cli({"translate", "--provider", "local", video.string()});
    EXPECT_EQ(noModel.status, 1);
    EXPECT_NE(noModel.stderrText.find(
                  "Elegí un modelo en Ajustes: apretá «Buscar» para ver los que ofrece Modelo local."),
              std::string::npos);
}

TEST_F(CommandLineEngineTest, CheckAndModelsSpeakToTheChosenService) {
    Testing::ScriptedServer server;
    // One handler serves both commands: the list of models for a target ending in /models, and a
    // chat completion for anything else.
    server.answerWith([](const Testing::Received& request) -> Testing::Answer {
        if (request.target.ends_with("/models"))
            return {200, R"({"data":[{"id":"qwen3:8b"},{"id":"llama3.2"}]})"};
        return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
    });
    const auto models = cli({"models", "--provider", "local", "--base-url", server.url("/v1")});
    EXPECT_EQ(models.status, 0) << models.stderrText;
    // The server lists qwen3:8b first, so this order shows that the program sorts the names.
    EXPECT_EQ(models.stdoutText, "llama3.2\nqwen3:8b\n");

    const auto check =
        cli({"check", "--provider", "local", "--base-url", server.url("/v1"), "--model", "qwen3:8b"});
    EXPECT_EQ(check.status, 0) << check.stderrText;
    EXPECT_EQ(check.stdoutText, "Modelo local respondió correctamente. Todo listo.\n");

    // The echo engine passes the check with no server, key or model.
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
    // An assertion, because back() on an empty list of requests would be undefined.
    ASSERT_GE(server.requestCount(), 1U);
    EXPECT_EQ(server.received().back().header("Authorization"), "Bearer sk-from-environment");
}

TEST_F(CommandLineEngineTest, KeysAreStoredFromStandardInputOnly) {
    // Skipped outside that session, since the test would otherwise write to and clear the keyring
    // of whoever runs it.
    if (std::getenv("DORAVIVA_IN_TEST_SESSION") == nullptr) // NOLINT(concurrency-mt-unsafe)
        GTEST_SKIP() << "run through scripts/test, which provides a throwaway keyring";
    // The key store is the session's, not the private home's: use an account no test shares.
    const auto stored = cli({"key", "set", "meta"}, {}, "llama-key-123\n");
    ASSERT_EQ(stored.status, 0) << stored.stderrText;
    EXPECT_EQ(stored.stdoutText, "Se guardó la API key de Meta Llama.\n");
    // The confirmation must not repeat the key, which would leave it in terminals and logs.
    EXPECT_EQ(stored.stdoutText.find("llama-key-123"), std::string::npos);

    Testing::ScriptedServer server;
    server.answerWith([](const Testing::Received&) -> Testing::Answer {
        return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
    });
    EXPECT_EQ(cli({"check", "--provider", "meta", "--base-url", server.url("/v1"), "--model", "m"}).status,
              0);
    // The key was read with a line break at its end, and the header carries it without one.
    EXPECT_EQ(server.received().back().header("Authorization"), "Bearer llama-key-123");

    // Clearing leaves the session's store without this account for later tests, and the check
    // below proves it is gone: the requirement fails again as if no key had ever been set.
    EXPECT_EQ(cli({"key", "clear", "meta"}).status, 0);
    EXPECT_EQ(cli({"check", "--provider", "meta", "--model", "m"}).stderrText,
              "Falta la API key de Meta Llama. Cargala en Ajustes; la sacás de llama.developer.meta.com.\n");
}

TEST_F(CommandLineEngineTest, AStopSignalCancelsARunningJobCleanly) {
    const auto video = makeVideo();
    Testing::ScriptedServer server;
    // The translation requests are left without an answer, so the job is still running when the
    // signal arrives.
    server.holdTranslations();
    const auto result =
        commandLine.stoppedAfterTwoSeconds("translate --provider local --model m --base-url '" +
                                           server.url("/v1") + "' '" + video.string() + "'");
    EXPECT_EQ(Text::trimmed(result.stdoutText), "143") << result.stderrText; // 128 + SIGTERM
    EXPECT_NE(result.stderrText.find("Operación cancelada."), std::string::npos) << result.stderrText;
    // The first request is the start-up check and the second a batch; with only one, the signal
    // would have landed before there was a translation to cancel.
    EXPECT_GE(server.requestCount(), 2U) << "the translation had started";
    EXPECT_FALSE(workFoldersLeft());
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));
}

TEST_F(CommandLineEngineTest, ARunKilledMidTranslationResumesWithOnlyTheRest) {
    // Six cues in batches of two make three batches. The seven seconds of video leave room for all
    // the cues.
    const auto video =
        Testing::SampleVideo()
            .seconds(7)
            .track({.file = folder.write("six.srt", Testing::numberedSubRip(6)), .language = "eng"})
            .write(folder / "six.mkv");
    const auto pidFile = folder / "cli.pid";
    // A local server that translates like the echo engine and counts the batches; with `killAt`
    // set (not 0), it kills the command line with SIGKILL when that batch arrives, as a crash or a
    // power cut would end it, and never answers.
    std::atomic<int> batches = 0;
    std::atomic<int> killAt = 0; // none
    Testing::ScriptedServer server;
    server.answerWith([&](const Testing::Received& request) -> Testing::Answer {
        // The second message, at index 1, is the one that carries the prompt.
        const std::string prompt = nlohmann::json::parse(request.body).at("messages").at(1).at("content");
        // The echo engine builds the answer from the prompt, so it has the form the program
        // expects and the batch counts as translated.
        const std::string answer = prompt.find("PONG") != std::string::npos
                                       ? std::string("PONG")
                                       : EchoBackend().complete("", prompt, {});
        // The order of the condition matters: the start-up check is ruled out before the
        // increment, so only batches are counted. The count is at least 1 after it, so a killAt of
        // 0 never matches.
        if (prompt.find("PONG") == std::string::npos && ++batches == killAt) {
            ::kill(std::stoi(Files::readAll(pidFile)), SIGKILL);
            return {.hold = true};
        }
        return {200, nlohmann::json{{"choices", {{{"message", {{"content", answer}}}}}}}.dump()};
    });
    // The run goes through a shell, not through cli(), because the handler needs the process id of
    // the program. The private environment is therefore spelled out with env.
    std::string command = "env";
    for (const auto& variable : commandLine.environment())
        command += " '" + variable + "'";
    // With one batch at a time, the first two are answered before the third is sent. The shell
    // saves the id of the background process, waits for it and prints its status.
    command += std::string(" '") + DORAVIVA_CLI + "' translate --provider local --model m --base-url '" +
               server.url("/v1") + "' --batch-size 2 --concurrency 1 --context-lines 0 '" + video.string() +
               "' & echo $! > '" + pidFile.string() + "'; wait $!; echo $?";

    killAt = 3;
    const auto killed = Shell::run("/bin/sh", {"-c", command}, {.timeout = 60});
    // 128 + 9, the number of SIGKILL.
    EXPECT_EQ(Text::trimmed(killed.stdoutText), "137") << killed.stderrText;
    EXPECT_EQ(batches, 3);
    EXPECT_FALSE(fs::exists(folder / "six.es.mkv"));

    // Counting starts again and the kill is disarmed, so the same server now answers every batch.
    batches = 0;
    killAt = 0;
    // The same batch size and context as the killed run, so the six cues are split into the same
    // three batches and the cached ones can be recognized.
    const auto resumed =
        cli({"translate", "--provider", "local", "--model", "m", "--base-url", server.url("/v1"),
             "--batch-size", "2", "--concurrency", "1", "--context-lines", "0", video.string()});
    EXPECT_EQ(resumed.status, 0) << resumed.stderrText;
    EXPECT_EQ(batches, 1) << "the two batches answered before the kill came from the cache";
    EXPECT_TRUE(fs::exists(folder / "six.es.mkv"));
}

} // namespace
} // namespace TalvoKit
