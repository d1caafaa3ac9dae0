/*
 * Checks how the program treats files and settings that belong to the user, by running it as a
 * child process against a temporary folder with an isolated home. The tests plant something first,
 * such as an existing output, a FIFO, a private source or an odd file name, then run the command
 * and look at what was refused, kept or written. Most go through the isolated command line. Those
 * that need a time limit, another account, a changed environment or a closed pipe start the
 * program themselves.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// What the user already has is theirs: a file at the output's name, a special file with a
/// subtitle's name, a private source, a home that is not there.
class CommandLineUserFilesTest : public ::testing::Test {
protected:
    Testing::TemporaryFolder folder;
    // Depends on the folder being constructed first, so the order of these two members must not
    // change.
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineUserFilesTest, AnExistingSpanishFileIsReplacedOnlyWithOverwrite) {
    Testing::SampleVideo::englishMovie(folder / "Movie.mkv");
    folder.write("Film.en.srt", Testing::sampleSubRip);
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a table of cases, read in place
    const struct {
        std::string road;
        std::vector<std::string> arguments;
        fs::path output;
    } roads[] = {
        {"subtitle file", {(folder / "Film.en.srt").string()}, folder / "Film.es.srt"},
        {"sidecar", {"--sidecar", (folder / "Movie.mkv").string()}, folder / "Movie.es.srt"},
        {"video", {(folder / "Movie.mkv").string()}, folder / "Movie.es.mkv"},
    };
    // Each road goes through the same steps: plant a file at the output's name, see it refused and
    // intact, then ask for the replacement.
    for (const auto& road : roads) {
        SCOPED_TRACE(road.road);
        // The word stands for a subtitle the user already had. Finding it again after the refusal
        // proves that the file was not even truncated.
        Files::write(road.output, "bought");
        std::vector<std::string> arguments = {"translate", "--provider", "echo", "--no-cache"};
        arguments.insert(arguments.end(), road.arguments.begin(), road.arguments.end());
        const auto refused = commandLine.run(arguments);
        EXPECT_EQ(refused.status, 1);
        EXPECT_NE(refused.stderrText.find("Ya existe «" + road.output.string() +
                                          "». No lo reemplazo sin que lo pidas."),
                  std::string::npos)
            << refused.stderrText;
        EXPECT_NE(refused.stderrText.find("agregá --overwrite"), std::string::npos) << refused.stderrText;
        EXPECT_EQ(Files::readAll(road.output), "bought");

        // Goes in right after "translate" at position 0. The rest of the command stays the same,
        // so this flag alone explains the different outcome.
        arguments.insert(arguments.begin() + 1, "--overwrite");
        const auto replaced = commandLine.run(arguments);
        EXPECT_EQ(replaced.status, 0) << replaced.stderrText;
        EXPECT_NE(Files::readAll(road.output), "bought");
        fs::remove(road.output);
    }
}

TEST_F(CommandLineUserFilesTest, ABatchCountsEveryNameASidecarMayTake) {
    // Before its probe a video's sidecar may be SubRip or ASS: a subtitle file of the batch at
    // either name is one it could destroy.
    const auto video = Testing::SampleVideo::englishMovie(folder / "Movie.mkv");
    const auto other = folder.write("Movie.es.ass", Testing::sampleASS);
    // The video might produce Movie.es.srt or Movie.es.ass, and the second is also a file of this
    // batch. The clash is found from the names alone, although only one of the two could really be
    // written.
    const auto result = commandLine.run({"translate", "--provider", "echo", "--no-cache", "--sidecar",
                                         "--force", video.string(), other.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stderrText.find("«" + video.string() + "» y «" + other.string() +
                                     "» escribirían el mismo archivo «" + other.string() + "»."),
              std::string::npos)
        << result.stderrText;
    // The subtitle file at stake must keep its content, even though --force was given.
    EXPECT_EQ(Files::readAll(other), Testing::sampleASS);
    EXPECT_FALSE(fs::exists(folder / "Movie.es.srt")) << "the pair is refused before any work";
}

TEST_F(CommandLineUserFilesTest, SpecialFilesNamedLikeSubtitlesAreRefusedAtOnce) {
    // Reading either file would never finish: a FIFO without a writer blocks on opening, and
    // /dev/zero has no end. The second is a symbolic link, so its kind has to be judged by what it
    // points to.
    ASSERT_EQ(::mkfifo((folder / "fifo.en.srt").c_str(), 0600), 0);
    fs::create_symlink("/dev/zero", folder / "zero.en.ass");
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a table of cases, read in place
    const struct {
        fs::path file;
        std::string kind;
    } cases[] = {{folder / "fifo.en.srt", "una tubería (FIFO)"}, {folder / "zero.en.ass", "un dispositivo"}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.file);
        for (const char* command : {"translate", "tracks"}) {
            // A FIFO nobody writes to would hang here for good: the time limit is the failure.
            const auto result = Shell::run(
                "/usr/bin/env",
                [&] {
                    // The variables come first because env takes NAME=value pairs up to the first
                    // word that is not one, and runs that word as the command.
                    auto all = commandLine.environment();
                    all.insert(all.end(), {DORAVIVA_CLI, command, "--provider", "echo", each.file.string()});
                    // The options belong to "translate" only. This removes the two elements before
                    // the last, "--provider" and "echo", and leaves the file path in place.
                    if (std::string(command) == "tracks")
                        all.erase(all.end() - 3, all.end() - 1);
                    return all;
                }(),
                {.timeout = 30});
            EXPECT_EQ(result.status, 1) << command;
            EXPECT_NE(result.stderrText.find("«" + each.file.string() + "» no es un archivo común: es " +
                                             each.kind),
                      std::string::npos)
                << command << ": " << result.stderrText;
        }
    }
}

TEST_F(CommandLineUserFilesTest, APrivateSourceGivesPrivateOutputsAndCache) {
    const auto source = folder.write("Secret.en.srt", Testing::sampleSubRip);
    // Set explicitly to 0600, because the mode of a newly written file depends on the umask.
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
    const auto result = commandLine.run({"translate", "--provider", "echo", source.string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto privateOnly = fs::perms::owner_read | fs::perms::owner_write;
    // The modes are compared for equality, so one extra bit for the group or others is a failure.
    // The folder needs the execute bit to be entered, hence 0700 there and 0600 for the files.
    EXPECT_EQ(fs::status(folder / "Secret.es.srt").permissions(), privateOnly);
    const auto cache = commandLine.dataHome() / "DoravIVA" / "Cache";
    EXPECT_EQ(fs::status(cache).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(cache / "Secret.en.json").permissions(), privateOnly);
}

TEST_F(CommandLineUserFilesTest, WithoutHomeNothingIsWrittenAtTheRoot) {
    // Remembers whether the folder was there beforehand, so that a machine which already has it
    // does not fail the check at the end.
    const bool rootHadIt = fs::exists("/.local/share/DoravIVA");
    auto all = commandLine.environment();
    // Both variables are dropped before new values go in, so that no earlier setting can decide
    // where the data goes.
    std::erase_if(all, [](const std::string& variable) {
        return variable.starts_with("HOME=") || variable.starts_with("XDG_DATA_HOME=");
    });
    // The password database's home is the real one: point its data folder at ours instead, as
    // XDG_DATA_HOME does, and leave HOME unset.
    all.insert(all.begin(), {"-u", "HOME", "XDG_DATA_HOME=" + (folder / "data").string()});
    const auto source = folder.write("Film.en.srt", Testing::sampleSubRip);
    // The program and its arguments must follow all the options and variables of env, so they are
    // added last.
    all.insert(all.end(), {DORAVIVA_CLI, "translate", "--provider", "echo", source.string()});
    const auto result = Shell::run("/usr/bin/env", all);
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_TRUE(fs::exists(folder / "data" / "DoravIVA" / "Cache" / "Film.en.json"));
    if (!rootHadIt) {
        EXPECT_FALSE(fs::exists("/.local/share/DoravIVA")) << "never under the root folder";
    }
}

TEST_F(CommandLineUserFilesTest, WithoutHomeOrPasswordEntryTheCacheIsOffWithAWarning) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as an account the password database does not know";
    // An account with no entry, as in a container started with a bare numeric user.
    constexpr uid_t stranger = 54321;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): no other thread runs in this test
    ASSERT_EQ(::getpwuid(stranger), nullptr) << "pick another number for this machine";
    const bool rootHadIt = fs::exists("/.local/share/DoravIVA");
    // The program will run as another user, who must be able to enter this folder, read the source
    // and create the translation beside it.
    fs::permissions(folder.path(), fs::perms::all);
    const auto source = folder.write("Film.en.srt", Testing::sampleSubRip);
    fs::permissions(source, fs::perms::all);
    const std::string id = std::to_string(stranger);
    // Changes to the unknown user and group and drops the extra groups, then clears the
    // environment with -i. With neither HOME nor a password entry left, there is no home to be
    // found.
    const auto result = Shell::run("/usr/bin/setpriv",
                                   {"--reuid", id, "--regid", id, "--clear-groups", "/usr/bin/env", "-i",
                                    "PATH=/usr/bin:/bin", "TMPDIR=" + folder.path().string(), DORAVIVA_CLI,
                                    "translate", "--provider", "echo", source.string()},
                                   {.timeout = 60});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // Losing the cache is not a failure: the translation is still written and the status is 0,
    // with the warning in the normal output.
    EXPECT_TRUE(fs::exists(folder / "Film.es.srt"));
    EXPECT_NE(result.stdoutText.find("No encontré tu carpeta personal"), std::string::npos)
        << result.stdoutText;
    if (!rootHadIt) {
        EXPECT_FALSE(fs::exists("/.local/share/DoravIVA")) << "never under the root folder";
    }
}

// The address is refused before it is used, and the message points to the command that stores a
// key instead.
TEST_F(CommandLineUserFilesTest, AKeyInsideTheBaseAddressIsRefusedWithAHint) {
    const std::string key = "sk-0123456789abcdefghij";
    const auto result = commandLine.run({"translate", "--provider", "local", "--model", "m", "--base-url",
                                         "http://user:" + key + "@127.0.0.1:9/v1",
                                         folder.write("a.en.srt", Testing::sampleSubRip).string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stderrText.find("no puede llevar usuario ni clave"), std::string::npos)
        << result.stderrText;
    EXPECT_NE(result.stderrText.find("doraviva-cli key set local"), std::string::npos) << result.stderrText;
    // Looks for eight characters from inside the key, "01234567", and not for the whole of it, so
    // a message that shows the key partly masked fails too.
    EXPECT_EQ(result.stderrText.find(key.substr(3, 8)), std::string::npos) << "the key is not shown back";
}

TEST_F(CommandLineUserFilesTest, ConcurrencyHasACapThatHelpNames) {
    const auto help = commandLine.run({"translate", "--help"});
    EXPECT_NE(help.stdoutText.find("Pedidos simultáneos (de 1 a 8)"), std::string::npos) << help.stdoutText;
    // The value is far above the cap of 8. It is turned down as a bad argument, with status 2, and
    // not lowered to the limit, so no output appears.
    const auto refused = commandLine.run({"translate", "--provider", "echo", "--concurrency", "100000",
                                          folder.write("a.en.srt", Testing::sampleSubRip).string()});
    EXPECT_EQ(refused.status, 2) << refused.stderrText;
    EXPECT_FALSE(fs::exists(folder / "a.es.srt"));
}

// Starts the program by hand with fork and exec, because its standard output has to be a pipe that
// nobody reads. Writing to such a pipe raises SIGPIPE, number 13, and 128 + 13 = 141 is the status
// a shell would report for it.
TEST_F(CommandLineUserFilesTest, AClosedOutputOnThePipeRoadExits141) {
    const auto source = folder.write("in.srt", Testing::sampleSubRip);
    // A pipe whose reader is gone before the program starts, as after `| head` has left.
    std::array<int, 2> pipe{};
    ASSERT_EQ(::pipe(pipe.data()), 0);
    ::close(pipe[0]);
    std::vector<std::string> arguments = {"/usr/bin/env"};
    for (const auto& variable : commandLine.environment())
        arguments.push_back(variable);
    // The "-" makes the program read the subtitles from standard input, which the child connects
    // to the source file below.
    arguments.insert(arguments.end(), {DORAVIVA_CLI, "translate", "--provider", "echo", "-"});
    std::vector<char*> argv;
    // These pointers refer to the strings inside the vector, so it must not grow or change from
    // here until the exec call.
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    // The exec call finds the end of the argument list by this null pointer.
    argv.push_back(nullptr);
    // Everything that allocates memory is done before this point, so the child has only plain
    // system calls left to make.
    const pid_t child = ::fork();
    if (child == 0) {
        const int input = ::open(source.c_str(), O_RDONLY);
        // The child leaves with 126 if its streams cannot be set up and with 127 if the program
        // cannot be started, so neither can be taken for the expected 141.
        if (input < 0 || ::dup2(input, 0) < 0 || ::dup2(pipe[1], 1) < 0)
            ::_exit(126);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The program must end by itself with that status. Being killed by the signal would not count
    // as an exit and fails here.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 141);
}

TEST_F(CommandLineUserFilesTest, ANameWithALineFeedStaysOneLineAndJSONKeepsAnyName) {
    const std::string odd = std::string("two\nlines caf") + "\xE9" + ".en.srt"; // Latin-1, not UTF-8
    const auto source = folder.write(odd, Testing::sampleSubRip);
    const auto output = folder / (std::string("two\nlines caf") + "\xE9" + ".es.srt");
    // As the process runner reads what the program prints: the Latin-1 byte comes back repaired.
    const auto escapedOutput = Text::repairedUTF8((folder / "two\\nlines caf").string() + "\xE9" + ".es.srt");

    // The three runs build on each other: this one creates the output, the second is refused
    // because it exists, and the third replaces it with --overwrite.
    const auto written = commandLine.run({"translate", "--provider", "echo", "--no-cache", source.string()});
    ASSERT_EQ(written.status, 0) << written.stderrText;
    EXPECT_TRUE(fs::exists(output)) << "the name keeps its every byte";
    // Takes the text up to the first line feed. It equals the whole escaped path only if the line
    // feed in the name was printed as \n in two characters.
    EXPECT_EQ(written.stdoutText.substr(0, written.stdoutText.find('\n')), escapedOutput);
    const auto refused = commandLine.run({"translate", "--provider", "echo", "--no-cache", source.string()});
    EXPECT_NE(refused.stderrText.find("Ya existe «" + escapedOutput + "»"), std::string::npos)
        << "a name quoted in a message is escaped too: " << refused.stderrText;

    const auto json = commandLine.run(
        {"translate", "--provider", "echo", "--no-cache", "--overwrite", "--json", source.string()});
    ASSERT_EQ(json.status, 0) << json.stderrText;
    const auto line = nlohmann::json::parse(Text::trimmed(json.stdoutText));
    // Encodes the path's raw bytes with the system's own tool, as an independent reference. The
    // -w0 option turns off line wrapping, which would break up a long path.
    const auto base64Of = [](const fs::path& path) {
        return Text::trimmed(Shell::run("/usr/bin/base64", {"-w0"}, {.stdinText = path.native()}).stdoutText);
    };
    // JSON text has to be valid UTF-8, so the readable field holds the repaired name and cannot be
    // used to open the file.
    EXPECT_EQ(line["source"], Text::repairedUTF8(source.native()));
    EXPECT_EQ(line["sourceBase64"], base64Of(source)) << "the exact bytes, to find the file by";
    EXPECT_EQ(line["outputURLBase64"], base64Of(output));
    const auto plain = commandLine.run({"translate", "--provider", "echo", "--no-cache", "--json",
                                        folder.write("plain.en.srt", Testing::sampleSubRip).string()});
    EXPECT_FALSE(nlohmann::json::parse(Text::trimmed(plain.stdoutText)).contains("sourceBase64"))
        << "only for a name that needs it";
}

} // namespace
} // namespace TalvoKit
