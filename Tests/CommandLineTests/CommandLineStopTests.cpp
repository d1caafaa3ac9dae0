#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/RunningProgram.h"
#include "Support/SampleVideo.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"

#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Where a run is held up so that a test can signal it there.
enum class Stage { probe, extract, translating, retryWait, mux };

std::string name(Stage stage) {
    switch (stage) {
    case Stage::probe:
        return "probe";
    case Stage::extract:
        return "extract";
    case Stage::translating:
        return "translating";
    case Stage::retryWait:
        return "retryWait";
    case Stage::mux:
        return "mux";
    }
    return "";
}

/// The command line stopped by signals and closed outputs at every stage of a run. ffmpeg and
/// ffprobe are wrappers around the real programs that, at the stage named by
/// DORAVIVA_TEST_SLOW, leave a mark and sleep instead (the mux writes a few bytes of output
/// first, as a real one would; the mux's trial on the header alone, "-t 0", is a stage of its
/// own). The `claude` program is a script that answers the start-up check and sleeps on every
/// translation.
class CommandLineStopTest : public ::testing::Test {
protected:
    void SetUp() override {
        Testing::SampleVideo::englishMovie(video());

        fs::create_directories(tools());
        fs::create_directories(marks());
        fs::copy_file("/bin/sleep", tools() / "napper");
        const std::string nap =
            "touch '" + marks().string() + "'/\"$stage\"; exec '" + (tools() / "napper").string() + "' 60\n";
        script(tools() / "ffprobe", "stage=probe\n"
                                    "[ \"$DORAVIVA_TEST_SLOW\" = probe ] && [ ! -e '" +
                                        (marks() / "probe").string() + "' ] && { " + nap + "}\n" + "exec '" +
                                        Testing::tools().ffprobe.string() + "' \"$@\"");
        script(
            tools() / "ffmpeg",
            "stage=extract\n"
            "for a; do last=$a; [ \"$a\" = -map_metadata ] && stage=mux; [ \"$a\" = -t ] && trial=1; done\n"
            "[ -n \"$trial\" ] && stage=trial\n"
            "if [ \"$DORAVIVA_TEST_SLOW\" = \"$stage\" ]; then\n"
            "  [ $stage = mux ] && printf partial > \"$last\"\n  " +
                nap + "fi\nexec '" + Testing::tools().ffmpeg.string() + "' \"$@\"");
        script(claude(), "input=$(cat)\n"
                         "case \"$input\" in *PONG*) echo PONG; exit 0;; esac\n"
                         "stage=translating\n" +
                             nap);
        Files::write(commandLine.settingsFile(), "[General]\nffmpegDirectory=" + tools().string() + "\n");
    }

    static void script(const fs::path& path, const std::string& body) {
        Files::write(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
    }

    fs::path video() const { return folder / "movie.mkv"; }
    fs::path output() const { return folder / "movie.es.mkv"; }
    fs::path tools() const { return folder / "tools"; }
    fs::path marks() const { return folder / "marks"; }
    fs::path claude() const { return tools() / "claude"; }

    /// The command line in the background, held up at `slow`.
    std::unique_ptr<Testing::RunningProgram> start(const std::vector<std::string>& arguments,
                                                   const std::string& slow = "",
                                                   const fs::path& stdoutPath = {}) const {
        std::vector<std::string> all = {"/usr/bin/env"};
        const auto variables = commandLine.environment({"DORAVIVA_TEST_SLOW=" + slow});
        all.insert(all.end(), variables.begin(), variables.end());
        all.emplace_back(DORAVIVA_CLI);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return std::make_unique<Testing::RunningProgram>(
            all, stdoutPath.empty() ? folder / "stdout" : stdoutPath, folder / "stderr");
    }

    /// A translation held up at `stage`, once it has got there.
    std::unique_ptr<Testing::RunningProgram> startHeldAt(Stage stage, Testing::ScriptedServer& server) const {
        std::vector<std::string> arguments = {"translate", "--no-cache"};
        if (stage == Stage::translating)
            arguments.insert(arguments.end(), {"--provider", "claudeCLI", "--cli-path", claude().string()});
        else if (stage == Stage::retryWait)
            arguments.insert(arguments.end(),
                             {"--provider", "local", "--model", "m", "--base-url", server.url("/v1")});
        else
            arguments.insert(arguments.end(), {"--provider", "echo"});
        arguments.push_back(video().string());
        auto program = start(arguments, name(stage));
        if (stage == Stage::retryWait) {
            // The start-up check and one failed translation: the run now waits to try again.
            EXPECT_TRUE(server.waitForRequests(2));
            std::this_thread::sleep_for(200ms);
        } else {
            EXPECT_TRUE(Testing::RunningProgram::waitForFile(marks() / name(stage))) << name(stage);
        }
        return program;
    }

    /// Nothing of the run is left: no process, no work folder, no output.
    void expectNothingLeft(const Testing::RunningProgram& program, const std::string& context) const {
        EXPECT_EQ(program.leftovers(folder.path().string()), std::vector<pid_t>()) << context;
        EXPECT_FALSE(commandLine.workFoldersLeft()) << context;
        EXPECT_FALSE(fs::exists(output())) << context;
    }

    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

/// A server that answers the start-up check and is busy for every translation.
void answerCheckOnly(Testing::ScriptedServer& server) {
    server.answerWith([](const Testing::Received& request) -> Testing::Answer {
        if (request.body.find("PONG") != std::string::npos)
            return {200, R"({"choices":[{"message":{"content":"PONG"}}]})"};
        return {503, R"({"error":"busy"})"};
    });
}

TEST_F(CommandLineStopTest, EverySignalAtEveryStageEndsTheRunAndLeavesNothing) {
    for (const Stage stage :
         {Stage::probe, Stage::extract, Stage::translating, Stage::retryWait, Stage::mux}) {
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
            const std::string context = name(stage) + " + SIG" + sigabbrev_np(signal);
            fs::remove_all(marks());
            fs::create_directories(marks());
            Testing::ScriptedServer server;
            answerCheckOnly(server);
            auto program = startHeldAt(stage, server);
            program->signal(signal);
            EXPECT_EQ(program->wait(), 128 + signal) << context << "\n" << program->stderrText();
            EXPECT_NE(program->stderrText().find("Operación cancelada."), std::string::npos) << context;
            expectNothingLeft(*program, context);
        }
    }
}

TEST_F(CommandLineStopTest, AStoppedClaudeCallEndsAtOnce) {
    Testing::ScriptedServer unused;
    auto program = startHeldAt(Stage::translating, unused);
    const auto signalled = std::chrono::steady_clock::now();
    program->signal(SIGINT);
    ASSERT_EQ(program->wait(), 130) << program->stderrText();
    EXPECT_LT(std::chrono::steady_clock::now() - signalled, 1500ms) << "not after the call's own time limit";
    expectNothingLeft(*program, "claude");
}

TEST_F(CommandLineStopTest, ASecondInterruptExitsAtOnceAndStillEndsChildrenAndRemovesFolders) {
    // An ffmpeg that outlives SIGTERM (it notes it and goes on) keeps the first stop waiting for
    // its grace time.
    script(tools() / "ffmpeg",
           "trap \"touch '" + (marks() / "terminated").string() +
               "'\" TERM\n"
               "for a; do last=$a; done\n"
               "case \"$*\" in *\" -t 0 \"*) ;; *-map_metadata*) printf partial > \"$last\"; touch '" +
               (marks() / "mux").string() + "'; while :; do '" + (tools() / "napper").string() +
               "' 1; done;; esac\n" + "exec '" + Testing::tools().ffmpeg.string() + "' \"$@\"");
    auto program = start({"translate", "--no-cache", "--provider", "echo", video().string()});
    ASSERT_TRUE(Testing::RunningProgram::waitForFile(marks() / "mux"));
    program->signal(SIGINT);
    ASSERT_TRUE(Testing::RunningProgram::waitForFile(marks() / "terminated"));
    EXPECT_FALSE(program->wait(0ms)) << "the first stop is still waiting for ffmpeg";
    program->signal(SIGINT);
    // Well before the two seconds of grace the first stop gives ffmpeg (ThreadSanitizer alone
    // holds every exit back for one second).
    EXPECT_EQ(program->wait(1500ms), 130) << program->stderrText();
    std::this_thread::sleep_for(100ms); // the killed group is reaped by init
    expectNothingLeft(*program, "second interrupt");
}

TEST_F(CommandLineStopTest, ChildrenDieWithAProgramThatIsKilled) {
    for (const Stage stage : {Stage::probe, Stage::mux}) {
        fs::remove_all(marks());
        fs::create_directories(marks());
        Testing::ScriptedServer unused;
        auto program = startHeldAt(stage, unused);
        program->signal(SIGKILL);
        EXPECT_EQ(program->wait(), 128 + SIGKILL);
        std::this_thread::sleep_for(200ms);
        EXPECT_EQ(program->leftovers(folder.path().string()), std::vector<pid_t>()) << name(stage);
    }
}

TEST_F(CommandLineStopTest, AClosedOutputEndsTheRunQuietly) {
    const fs::path pipe = folder / "out.fifo";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // Opened for reading first (without blocking), so that the program's open of it succeeds.
    const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    auto program = start({"translate", "--no-cache", "--json", "--provider", "claudeCLI", "--cli-path",
                          claude().string(), video().string()},
                         "translating", pipe);
    ASSERT_TRUE(Testing::RunningProgram::waitForFile(marks() / "translating"));
    ::close(reader); // `| head` has read what it wanted
    EXPECT_EQ(program->wait(10s), 128 + SIGPIPE) << "ended by itself, not killed by SIGPIPE";
    EXPECT_EQ(program->stderrText().find("Operación cancelada."), std::string::npos) << program->stderrText();
    expectNothingLeft(*program, "closed output");
}

TEST_F(CommandLineStopTest, AScriptReadingFileNamesGetsEveryFileTranslated) {
    // Each ffmpeg once read the loop's input, so every other name arrived cut.
    std::string names;
    for (const char* copy : {"loop1.mkv", "loop2.mkv", "loop3.mkv", "loop4.mkv"}) {
        fs::copy_file(video(), folder / copy);
        names += (folder / copy).string() + "\n";
    }
    std::string command = "while read f; do env";
    for (const auto& variable : commandLine.environment())
        command += " '" + variable + "'";
    command += std::string(" '") + DORAVIVA_CLI +
               "' translate --no-cache --provider echo \"$f\" || echo FAILED \"$f\"; done";
    const auto result = Shell::run("/bin/sh", {"-c", command}, {.stdinText = names, .timeout = 120});
    EXPECT_EQ(result.stdoutText.find("FAILED"), std::string::npos) << result.stdoutText << result.stderrText;
    for (const char* made : {"loop1.es.mkv", "loop2.es.mkv", "loop3.es.mkv", "loop4.es.mkv"})
        EXPECT_TRUE(fs::exists(folder / made)) << made;
}

/// The state letter of a process as /proc tells it ('T' for stopped), or 0 when it is gone.
char stateOf(pid_t process) {
    const std::string stat = Files::readAll("/proc/" + std::to_string(process) + "/stat");
    const auto close = stat.rfind(')');
    return close == std::string::npos || close + 2 >= stat.size() ? '\0' : stat[close + 2];
}

/// Waits, a bounded while, until `process` is in the state `wanted` says (stopped or not).
bool becomes(pid_t process, bool stopped) {
    for (int tries = 0; tries < 1000; ++tries) {
        if ((stateOf(process) == 'T') == stopped)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST_F(CommandLineStopTest, CtrlZStopsTheChildrenTooAndTheyGoOnTogether) {
    Testing::ScriptedServer unused;
    auto program = startHeldAt(Stage::mux, unused);
    // The mux's stand-in sleeps in a process group of its own, which the terminal never stops.
    const auto napping = [&] {
        for (const pid_t process : program->leftovers(folder.path().string())) {
            std::string command;
            try {
                command = Files::readAll("/proc/" + std::to_string(process) + "/cmdline");
            } catch (const std::exception&) {
                continue; // it ended after the listing: a short-lived helper, not the napper
            }
            if (command.find("napper") != std::string::npos)
                return process;
        }
        return pid_t{0};
    }();
    ASSERT_NE(napping, 0);
    program->signal(SIGTSTP);
    EXPECT_TRUE(becomes(napping, true)) << "ffmpeg stopped with the command line";
    EXPECT_TRUE(becomes(program->pid(), true)) << "and the command line itself";
    program->signal(SIGCONT);
    EXPECT_TRUE(becomes(napping, false)) << "ffmpeg goes on with it";
    EXPECT_TRUE(becomes(program->pid(), false));
    program->signal(SIGINT);
    EXPECT_EQ(program->wait(), 130) << program->stderrText();
    expectNothingLeft(*program, "after a suspend");
}

TEST_F(CommandLineStopTest, ASecondSignalExitsAtOnceAtEveryStage) {
    for (const Stage stage :
         {Stage::probe, Stage::extract, Stage::translating, Stage::retryWait, Stage::mux}) {
        fs::remove_all(marks());
        fs::create_directories(marks());
        Testing::ScriptedServer server;
        answerCheckOnly(server);
        auto program = startHeldAt(stage, server);
        program->signal(SIGTERM);
        program->signal(SIGTERM);
        EXPECT_EQ(program->wait(1500ms), 128 + SIGTERM) << name(stage) << "\n" << program->stderrText();
        std::this_thread::sleep_for(100ms); // a killed group is reaped by init
        expectNothingLeft(*program, name(stage));
    }
}

} // namespace
} // namespace TalvoKit
