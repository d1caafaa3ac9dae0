/*
 * Puts runs of the translator in situations that could damage files: a kill in the middle of the
 * mux, two runs for one output, a server whose answers are useless, and a batch whose outputs
 * collide. Most cases plant a file with known content beforehand and read it back afterwards, and
 * look for hidden staged or lock files next to the output. The fixture builds the videos with
 * ffmpeg and can write the shell line for a run in the background. Its temporary folder holds both
 * the videos and the private home.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// Whatever happens to a run, the user's files come out whole: an earlier output, the source and
/// the other videos of a batch.
class CommandLineOutputSafetyTest : public ::testing::Test {
protected:
    /// A video with an English SubRip track of `cues` cues over `video` (tiny by default).
    fs::path makeVideo(const std::string& name, int cues = 2,
                       const std::vector<std::string>& video = Testing::tinyVideoInput()) {
        std::string srt;
        for (int i = 0; i < cues; ++i) {
            // Cues start half a second in and follow every tenth of a second, lasting 90 ms: the
            // first is 00:00:00,500 to 00:00:00,590, and the fortieth starts at 00:00:04,400. Only
            // one digit of seconds is written, so this works for up to 95 cues.
            const int tenths = 5 + i;
            srt += std::to_string(i + 1) + "\n00:00:0" + std::to_string(tenths / 10) + "," +
                   std::to_string(tenths % 10) + "00 --> 00:00:0" + std::to_string(tenths / 10) + "," +
                   std::to_string(tenths % 10) + "90\nLine number " + std::to_string(i + 1) + ".\n\n";
        }
        const auto subtitle = folder.write("en.srt", srt);
        // `video` is input 0 and the subtitle file input 1, which is what the two -map options
        // rely on. With -g 1 every frame is a key frame. The language tag marks the track as the
        // English one to translate.
        auto arguments = video;
        arguments.insert(arguments.end(),
                         {"-i", subtitle.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-g", "1",
                          "-c:s", "copy", "-metadata:s:s:0", "language=eng", (folder / name).string()});
        Testing::makeWithFFmpeg(arguments);
        return folder / name;
    }

    /// The files a job hides beside its output (staged files, lock files).
    std::vector<std::string> hiddenFiles() const {
        // An empty result after a run means that it cleaned up after itself. Only the top level of
        // the folder is searched, which is where the outputs of these tests go.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename().string().find(".doraviva-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }

    /// A shell line that runs the command line in the background with the private environment.
    std::string backgroundCommandLine(const std::vector<std::string>& arguments) const {
        // Every value is put in single quotes so that spaces survive the shell; a value with a
        // single quote inside would break the line.
        std::string command = "env";
        for (const auto& variable : commandLine.environment())
            command += " '" + variable + "'";
        command += std::string(" '") + DORAVIVA_CLI + "'";
        for (const auto& argument : arguments)
            command += " '" + argument + "'";
        // Ends with the process id in $pid and an open "; ", so the caller appends the rest of its
        // script directly.
        return command + " & pid=$!; ";
    }

    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineOutputSafetyTest, KilledDuringTheMuxTheEarlierOutputStaysWhole) {
    // Twenty seconds of key frames only: enough bytes per second for ffmpeg to write as it goes.
    const auto video = makeVideo("movie.mkv", 2, {"-f", "lavfi", "-i", "testsrc=s=320x240:r=25:d=20"});
    const auto output = folder / "movie.es.mkv";
    // Not a video, so any write to the file would show when it is compared later.
    Files::write(output, "an earlier translation");

    // ffmpeg from the settings' folder is the real one, made to read the source at its own pace
    // (-re) while muxing, so that the kill lands while the output is being written.
    const auto tools = folder / "tools";
    fs::create_directories(tools);
    // Only ffmpeg needs a wrapper; ffprobe is linked as it is because the settings name one folder
    // for both tools.
    fs::create_symlink(Testing::tools().ffprobe, tools / "ffprobe");
    const auto pidFile = folder / "mux.pid";
    // The mux is recognized by its -map_metadata argument, with spaces around "$*" so that it
    // matches as a whole word even at either end. Only that call is slowed down; the others go
    // straight to the real ffmpeg. exec replaces the shell and keeps its process id, so the id
    // saved from $$ is ffmpeg's own and can be killed by the script.
    const auto ffmpeg =
        folder.write("tools/ffmpeg", "#!/bin/sh\ncase \" $* \" in *\" -map_metadata \"*)\n"
                                     "  echo $$ > '" +
                                         pidFile.string() + "'\n  exec '" + Testing::tools().ffmpeg.string() +
                                         "' -re \"$@\" ;;\nesac\nexec '" + Testing::tools().ffmpeg.string() +
                                         "' \"$@\"\n");
    // The execute bit is added to the other permissions, not put in their place; without it the
    // wrapper could not be started.
    fs::permissions(ffmpeg, fs::perms::owner_exec, fs::perm_options::add);
    // This is the settings file of the private home, so the folder of tools applies only to runs
    // through this fixture.
    folder.write("home/.config/DoravIVA/DoravIVA.conf",
                 "[General]\nffmpegDirectory=" + tools.string() + "\n");

    // Once the staged file holds the first cluster (Matroska writes one every five seconds),
    // SIGKILL for the command line and then for its ffmpeg: nothing of ours runs after that.
    const std::string script =
        backgroundCommandLine({"translate", "--provider", "echo", "--no-cache", video.string()}) +
        "until [ -n \"$(find '" + folder.path().string() +
        "' -maxdepth 1 -name '.movie.es.mkv.doraviva-*.mkv' -size +0)\" ]; do sleep 0.1; done; "
        "kill -KILL $pid; wait $pid; echo $?; kill -KILL $(cat '" +
        pidFile.string() + "')";
    // The loop that waits for the staged file has no limit of its own, so the timeout is what ends
    // the test if that file never appears.
    const auto killed = Shell::run("/bin/sh", {"-c", script}, {.timeout = 60});
    // 128 + 9: the program died from SIGKILL and had no chance to clean up or to put its output in
    // place.
    EXPECT_EQ(Text::trimmed(killed.stdoutText), "137") << killed.stderrText;
    EXPECT_EQ(Files::readAll(output), "an earlier translation");
    // SIGKILL cannot be handled, so the leftovers are expected here; they are what the next run
    // has to clear.
    const auto left = hiddenFiles();
    ASSERT_EQ(left.size(), 2U) << "the half-written staged file and the lock file";
    // The directory is listed in no fixed order, so the staged file is picked by its name and not
    // by its position.
    const auto staged = std::find_if(left.begin(), left.end(), [](const std::string& name) {
        return name.starts_with(".movie.es.mkv.doraviva-") && name.ends_with(".mkv");
    });
    ASSERT_NE(staged, left.end());
    EXPECT_GT(fs::file_size(folder / *staged), 0U) << "the kill came while ffmpeg wrote";

    // The next run for the same output clears what the killed one left.
    fs::remove(folder / "home/.config/DoravIVA/DoravIVA.conf");
    // With the settings removed, this run uses the usual tools at full speed. It writes to the
    // same output, which is why it is the one that finds the leftovers.
    const auto next = commandLine.run({"translate", "--provider", "echo", "--no-cache", video.string()});
    ASSERT_EQ(next.status, 0) << next.stderrText;
    // The planted text could not be inspected as a video, so this also proves that the earlier
    // output was replaced.
    EXPECT_EQ(Testing::tools().inspect(output).tracks.size(), 2U);
    EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(CommandLineOutputSafetyTest, TwoRunsForOneOutputTheSecondIsRefused) {
    const auto video = makeVideo("movie.mkv");
    // These three form a gate that holds the first run inside its translation until the second has
    // been refused.
    std::mutex mutex;
    std::condition_variable released;
    bool release = false;
    Testing::ScriptedServer server;
    server.answerWith([&](const Testing::Received& request) -> Testing::Answer {
        // The check is answered at once; the gate is only for the batch that follows it.
        if (request.body.find("PONG") != std::string::npos)
            return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
        std::unique_lock lock(mutex);
        // The predicate is tested before waiting and after every wake-up, so a release that came
        // earlier is seen and a spurious wake-up changes nothing.
        released.wait(lock, [&] { return release; });
        // One numbered block for each of the video's two cues, so the first run can finish
        // properly once it is let go.
        return {200, R"({"choices":[{"message":{"content":"#@#1#@#\nUno\n#@#2#@#\nDos"}}]})"};
    });
    const std::vector<std::string> arguments = {"translate",       "--provider", "local",
                                                "--model",         "m",          "--base-url",
                                                server.url("/v1"), "--no-cache", video.string()};
    // Written by the thread and read only after join(), so it needs no lock.
    ProcessResult first;
    std::thread running([&] { first = commandLine.run(arguments); });
    // The second request is the batch held at the gate. Starting the other run before that could
    // let it reach the output first, and the wrong one would be refused.
    ASSERT_TRUE(server.waitForRequests(2)) << "the first run is translating";

    const auto second = commandLine.run(arguments);
    EXPECT_EQ(second.status, 1);
    EXPECT_NE(second.stderrText.find("Otra traducción está escribiendo «" +
                                     (folder / "movie.es.mkv").string() + "»."),
              std::string::npos)
        << second.stderrText;
    // The count is still the first run's check and batch: the second sent nothing.
    EXPECT_EQ(server.requestCount(), 2U) << "refused before its engine check";

    {
        // The flag changes under the mutex that the waiting handler uses; otherwise the change
        // could fall between its test and its sleep, and the notification would be lost.
        std::lock_guard lock(mutex);
        release = true;
    }
    released.notify_all();
    // The first run has to end before its result and its output are looked at.
    running.join();
    ASSERT_EQ(first.status, 0) << first.stderrText;
    EXPECT_EQ(Testing::tools().inspect(folder / "movie.es.mkv").tracks.size(), 2U);
    EXPECT_TRUE(hiddenFiles().empty());
}

TEST_F(CommandLineOutputSafetyTest, AServerThatFailsEverythingEndsTheRunFastAndWritesNothing) {
    // Forty cues in batches of ten make four batches, enough for the three allowed at once to be
    // in flight when the run gives up.
    const auto video = makeVideo("movie.mkv", 40);
    const auto output = folder / "movie.es.mkv";
    Files::write(output, "an earlier translation");
    Testing::ScriptedServer server;
    server.answerWith([](const Testing::Received& request) -> Testing::Answer {
        if (request.body.find("PONG") != std::string::npos)
            return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
        // A well-formed reply with status 200 but no block marker: the failure is in what the
        // model says and not in the connection, and the start-up check still passes.
        return {200, R"({"choices":[{"message":{"content":"Lo siento, no puedo ayudar con eso."}}]})"};
    });
    const auto result =
        commandLine.run({"translate", "--provider", "local", "--model", "m", "--base-url", server.url("/v1"),
                         "--batch-size", "10", "--concurrency", "3", "--json", video.string()});
    EXPECT_EQ(result.status, 1);
    // The failure is told on standard output as a JSON object, so a script can read the outcome of
    // a run that wrote nothing.
    const auto line = nlohmann::json::parse(Text::trimmed(result.stdoutText));
    EXPECT_EQ(line["ok"], false);
    EXPECT_EQ(line["error"], "la respuesta no trae ningún bloque con su marcador") << line;
    // The check, eight failures in a row, and at most the two other batches then in flight.
    EXPECT_LE(server.requestCount(), 1U + 8U + 2U);
    EXPECT_EQ(Files::readAll(output), "an earlier translation");
    // A run that gives up by itself has time to tidy up, unlike a killed one, so neither staged
    // files, locks nor work folders may remain.
    EXPECT_TRUE(hiddenFiles().empty());
    EXPECT_FALSE(commandLine.workFoldersLeft());
}

TEST_F(CommandLineOutputSafetyTest, ABatchRefusesThePairsThatWouldDestroyEachOther) {
    // The names make two clashes. movie.mkv and movie both lead to movie.es.mkv, and the output of
    // a.mkv would be a.es.mkv, which is itself one of the inputs. c.mkv clashes with nothing and
    // shows that the batch goes on.
    const auto movie = makeVideo("movie.mkv");
    fs::copy_file(movie, folder / "movie");
    fs::copy_file(movie, folder / "a.mkv");
    fs::copy_file(movie, folder / "a.es.mkv");
    fs::copy_file(movie, folder / "c.mkv");
    // Read before the run, so that the user's own file can be compared byte for byte afterwards.
    const auto usersOwn = Files::readAll(folder / "a.es.mkv");
    const auto path = [&](const std::string& name) { return (folder / name).string(); };

    const auto result =
        commandLine.run({"translate", "--provider", "echo", "--no-cache", "--json", path("movie.mkv"),
                         path("movie"), path("a.mkv"), path("a.es.mkv"), path("c.mkv")});
    // One refused pair is enough for the whole batch to exit with 1, even though c.mkv is
    // translated.
    EXPECT_EQ(result.status, 1);
    const std::string sameOutput = "«" + path("movie.mkv") + "» y «" + path("movie") +
                                   "» escribirían el mismo archivo «" + path("movie.es.mkv") +
                                   "». No se tradujo ninguno de los dos.";
    const std::string inputIsOutput = "La salida de «" + path("a.mkv") + "» sería «" + path("a.es.mkv") +
                                      "», otro de los videos pedidos. No se tradujo ninguno de los dos.";
    std::vector<std::pair<std::string, std::string>> outcomes;
    // With --json there is one object per line and per source, so each line is parsed on its own.
    for (const auto& line : Text::split(Text::trimmed(result.stdoutText), '\n')) {
        const auto object = nlohmann::json::parse(line);
        outcomes.emplace_back(object["source"],
                              object["ok"] == true ? "ok" : object["error"].get<std::string>());
    }
    // The outcomes come in the order of the arguments, and both members of a pair carry the same
    // message, so each source has its own answer.
    EXPECT_EQ(outcomes, (std::vector<std::pair<std::string, std::string>>{{path("movie.mkv"), sameOutput},
                                                                          {path("movie"), sameOutput},
                                                                          {path("a.mkv"), inputIsOutput},
                                                                          {path("a.es.mkv"), inputIsOutput},
                                                                          {path("c.mkv"), "ok"}}));
    // a.es.mkv was both a source and a destination; refusing the pair must leave it as it was.
    EXPECT_EQ(Files::readAll(folder / "a.es.mkv"), usersOwn);
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));
    EXPECT_EQ(Testing::tools().inspect(folder / "c.es.mkv").tracks.size(), 2U) << "the rest of the batch ran";

    // Without --json each pair is told once.
    const auto plain =
        commandLine.run({"translate", "--provider", "echo", "--no-cache", path("a.mkv"), path("a.es.mkv")});
    EXPECT_EQ(plain.status, 1);
    // Comparing the whole text proves that the message appears once and not once for each file of
    // the pair.
    EXPECT_EQ(plain.stderrText, inputIsOutput + "\n");
}

} // namespace
} // namespace TalvoKit
