/*
 * Runs small sh scripts as real child processes and checks what `Shell::run` returns or throws:
 * output, exit status, time limits, stops, environment and launch errors. The remaining tests
 * cover how programs are found, through fixed folders, the login shell's path and our own PATH.
 * Scripts live in a folder made for each fixture test and removed after it. Environment changes
 * affect the whole process, so they are scoped to a test and undone at its end.
 */
#include "Support/RunningProgram.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/FileFailure.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <stop_token>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

/// Sets or removes an environment variable for the length of a test.
class ScopedVariable {
public:
    // The name is kept as a bare pointer and must outlive the object, which string literals do.
    // The old value is copied before `set`, because changing the variable may invalidate what
    // `getenv` returned.
    ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): set before the test starts any thread of its own
        if (const char* old = std::getenv(name))
            old_ = old;
        set(value);
    }
    // When the variable did not exist before, `old_` is empty and `set` removes it again instead
    // of leaving it as an empty string.
    ~ScopedVariable() { set(old_); }
    // A copy would restore the old value a second time, perhaps in the middle of another test.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    void set(const std::optional<std::string>& value) {
        // NOLINTBEGIN(concurrency-mt-unsafe): as above, no thread of the test runs yet (or any more)
        if (value)
            ::setenv(name_, value->c_str(), 1);
        else
            ::unsetenv(name_);
        // NOLINTEND(concurrency-mt-unsafe)
    }
    const char* name_;
    std::optional<std::string> old_;
};

class ShellTest : public ::testing::Test {
protected:
    // The UUID keeps tests that run at the same time in separate processes out of each other's
    // folder.
    void SetUp() override {
        folder = Files::temporaryDirectory() / ("shell-test-" + Files::newUUID());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    /// An executable sh script in the test folder.
    fs::path script(const std::string& name, const std::string& body) {
        // The file name matters beyond the test folder: `ShellError` reports it as the program's
        // name.
        const fs::path path = folder / name;
        Files::write(path, "#!/bin/sh\n" + body + "\n");
        fs::permissions(path, fs::perms::owner_all);
        return path;
    }

    fs::path folder;
};

std::string repeated(char c, std::size_t count) {
    return std::string(count, c);
}

TEST_F(ShellTest, CollectsMegabytesOnBothStreamsAtOnce) {
    const auto tool = script("chatty", "head -c 3000000 /dev/zero | tr '\\0' o &\n"
                                       "head -c 3000000 /dev/zero | tr '\\0' e >&2 &\n"
                                       "wait");
    // Both pipelines write at the same time and `wait` holds the script until they finish. Three
    // million bytes are far more than a pipe holds, so a parent that read one stream to its end
    // before the other would leave the child blocked.
    const auto result = Shell::run(tool, {});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdoutText, repeated('o', 3000000));
    EXPECT_EQ(result.stderrText, repeated('e', 3000000));
}

TEST_F(ShellTest, DrainsOutputWhileFeedingALargeInput) {
    // The child fills both pipes many times over before it reads a byte of its input.
    const auto tool = script("late-reader", "head -c 2000000 /dev/zero | tr '\\0' o\n"
                                            "head -c 2000000 /dev/zero | tr '\\0' e >&2\n"
                                            "wc -c | tr -d ' '");
    // The parent has to read while it still has input to write. If it wrote all five million bytes
    // first, the child would block on full output pipes, the parent on a full input pipe, and
    // neither would go on. The count printed by `wc` shows that no input byte was lost.
    const auto result = Shell::run(tool, {}, {.stdinText = repeated('i', 5000000)});
    EXPECT_EQ(result.stdoutText, repeated('o', 2000000) + "5000000\n");
    EXPECT_EQ(result.stderrText.size(), 2000000U);
}

TEST_F(ShellTest, SurvivesAChildThatClosesItsInput) {
    // Writing into a pipe nobody reads raises SIGPIPE; it must not end the test process.
    const auto tool = script("deaf", "exec 0<&-\necho closed");
    // The input is larger than a pipe can hold, so part of it is still unwritten when the child
    // closes its end. The broken pipe does not count against the run: the status is the child's
    // own 0.
    const auto result = Shell::run(tool, {}, {.stdinText = repeated('i', 4000000)});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.stdoutText, "closed\n");
}

TEST_F(ShellTest, EmptyInputIsAnAttachedPipeAtEndOfFile) {
    // `[ -p /dev/stdin ]` holds only for a pipe, and `cat` returns only once the writing end is
    // closed. An empty string therefore differs from giving no input at all, where the child reads
    // `/dev/null`.
    const auto tool = script("reader", "[ -p /dev/stdin ] && echo pipe\ncat\necho end");
    EXPECT_EQ(Shell::run(tool, {}, {.stdinText = ""}).stdoutText, "pipe\nend\n");
    EXPECT_EQ(Shell::run(tool, {}, {.stdinText = "línea\n"}).stdoutText, "pipe\nlínea\nend\n");
}

TEST_F(ShellTest, ReturnsTheStatusInsteadOfRaising) {
    struct Case {
        std::string body;
        int32_t status;
        std::string stderrText;
    };
    // Death by a signal is reported as 128 plus its number, as shells do: SIGKILL is 9 and gives
    // 137, SIGTERM is 15 and gives 143. `$$` is the script's own shell, so it is the direct child
    // that dies.
    const std::vector<Case> cases = {
        {"echo 'salió mal' >&2\nexit 3", 3, "salió mal\n"},
        {"kill -KILL $$", 128 + SIGKILL, ""},
        {"kill -TERM $$", 128 + SIGTERM, ""},
    };
    for (const auto& c : cases) {
        const auto result = Shell::run(script("status", c.body), {});
        EXPECT_FALSE(result.ok()) << c.body;
        EXPECT_EQ(result.status, c.status) << c.body;
        EXPECT_EQ(result.stderrText, c.stderrText) << c.body;
    }
}

TEST_F(ShellTest, PassesArgumentsLiterallyAndHonoursTheWorkingFolder) {
    // The brackets make an empty argument visible as `[]` and show where one with a space begins
    // and ends. `$HOME` and the quote must come out as written, which they would not if a shell
    // parsed the command line.
    const auto tool = script("args", "printf '[%s]' \"$@\"; pwd");
    fs::create_directories(folder / "work dir");
    const auto result =
        Shell::run(tool, {"a b", "$HOME", "", "'; rm -rf /"}, {.currentDirectory = folder / "work dir"});
    EXPECT_TRUE(result.ok());
    EXPECT_EQ(result.stdoutText, "[a b][$HOME][]['; rm -rf /]" + (folder / "work dir").string() + "\n");
}

TEST_F(ShellTest, TimeLimitFailsWithWholeSeconds) {
    // `exec` lets `sleep` take over the script's process, so no shell is left waiting between the
    // run and the sleeper.
    const auto sleeper = script("dormilón", "exec sleep 10");
    // Zero is a real limit, not a way to ask for none. 2.9 shows that the message cuts the
    // fraction off and says 2s, while the wait itself still lasts the full 2.9 seconds.
    for (const double timeout : {0.0, 2.9}) {
        const auto start = std::chrono::steady_clock::now();
        try {
            Shell::run(sleeper, {}, {.timeout = timeout});
            ADD_FAILURE() << "no error for " << timeout;
        } catch (const ShellError& error) {
            const auto elapsed = std::chrono::steady_clock::now() - start;
            const std::string message = timeout == 0 ? "Sin respuesta tras 0s" : "Sin respuesta tras 2s";
            EXPECT_EQ(error.kind(), ShellError::Kind::failed);
            EXPECT_EQ(error.name(), "dormilón");
            EXPECT_EQ(error.status(), -1);
            EXPECT_EQ(error.message(), message);
            EXPECT_EQ(std::string(error.what()), "dormilón falló (código -1):\n" + message);
            EXPECT_GE(elapsed, std::chrono::duration<double>(timeout)) << "the limit was not waited for";
            // Nine seconds is below the sleeper's ten, so a run that sat out the child could not
            // pass.
            EXPECT_LT(elapsed, 9s) << "the run waited for the child instead of failing at once";
        }
    }
}

TEST_F(ShellTest, ChildThatFinishesInTimeGivesItsWholeOutput) {
    const auto tool = script("quick", "head -c 1000000 /dev/zero | tr '\\0' x\necho listo >&2");
    // A limit that is not reached must cost no output, even with a million bytes still to be read
    // near the child's end.
    const auto result = Shell::run(tool, {}, {.timeout = 60});
    EXPECT_EQ(result.stdoutText, repeated('x', 1000000));
    EXPECT_EQ(result.stderrText, "listo\n");
}

TEST_F(ShellTest, ChildOverItsLimitIsReapedEvenWhenItIgnoresTerminate) {
    // A child that ignores SIGTERM is killed after a grace period; either way no zombie stays.
    const auto pidFile = folder / "pid";
    // An ignored signal stays ignored across `exec`, so `sleep` ignores SIGTERM too. `exec` also
    // keeps the process id, so the number written to the file is that of the sleeper.
    const auto stubborn =
        script("stubborn", "trap '' TERM\necho $$ > '" + pidFile.string() + "'\nexec sleep 60");
    EXPECT_THROW(Shell::run(stubborn, {}, {.timeout = 0.3}), ShellError);
    pid_t pid = 0;
    // `run` may throw before the child has been killed and reaped, so the test polls instead of
    // looking once.
    for (int attempt = 0; attempt < 400; ++attempt) { // up to 20 s
        // The file may exist before its number has been written; that parses to 0 and is read
        // again on the next round.
        if (pid == 0 && fs::exists(pidFile))
            pid = static_cast<pid_t>(Text::parseInteger(Text::trimmed(Files::readAll(pidFile))).value_or(0));
        // A zombie still answers kill(pid, 0); only a reaped child is gone.
        if (pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH)
            break;
        std::this_thread::sleep_for(50ms);
    }
    // Without a real id the next check would mean nothing: `kill` with 0 addresses our own process
    // group.
    ASSERT_GT(pid, 0);
    EXPECT_NE(::kill(pid, 0), 0) << "child " << pid << " is still there (running or a zombie)";
}

TEST_F(ShellTest, ChildrenReadTheNullDeviceAndLeadAGroupOfTheirOwn) {
    // Our own input belongs to whoever started us (a `while read` loop, a terminal).
    const auto tool = script("who", "readlink /proc/self/fd/0\n"
                                    "set -- $(cut -d')' -f2 /proc/$$/stat)\necho \"$3\" $$\ncat");
    // In `/proc/PID/stat` the closing parenthesis of the command name is followed by state, parent
    // and process group, so `$3` is the group. The final `cat` ends at once because the null
    // device has nothing to read; on an inherited terminal it would hang.
    const auto lines = Text::split(Shell::run(tool, {}).stdoutText, '\n');
    ASSERT_GE(lines.size(), 2U);
    EXPECT_EQ(lines[0], "/dev/null");
    const auto ids = Text::split(lines[1], ' ');
    ASSERT_EQ(ids.size(), 2U);
    EXPECT_EQ(ids[0], ids[1]) << "process group and process id";
}

/// The contents of a file, or nothing when it cannot be read (a process that just ended).
std::string contentsOrNothing(const fs::path& path) {
    // A file that fails to open yields no characters, so the result is an empty string and no
    // error is raised.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

/// Whether any live process has `needle` on its command line.
bool anyProcessMentions(const std::string& needle) {
    return std::ranges::any_of(fs::directory_iterator("/proc"), [&needle](const fs::directory_entry& entry) {
        // `/proc` also holds entries that are not processes; a process folder has a name made of
        // digits alone.
        if (entry.path().filename().string().find_first_not_of("0123456789") != std::string::npos)
            return false;
        const std::string cmdline = contentsOrNothing(entry.path() / "cmdline");
        const std::string stat = contentsOrNothing(entry.path() / "stat");
        // The command name may itself contain a parenthesis, so the last one is sought. The state
        // letter follows it after one space, hence `close + 2`.
        const auto close = stat.rfind(')');
        const bool zombie = close != std::string::npos && stat.compare(close + 2, 1, "Z") == 0;
        // A zombie has already ended and merely waits to be reaped, so it does not count as alive.
        return !zombie && cmdline.find(needle) != std::string::npos;
    });
}

TEST_F(ShellTest, AStopEndsTheChildAndEverythingItStarted) {
    const std::string nap = (folder / "napper").string();
    // A copy of `sleep` under the test's own folder has a path no other process uses, so the
    // search of `/proc` cannot match someone else's `sleep`.
    fs::copy_file("/bin/sleep", nap);
    // The child leaves a grandchild in the background and sleeps; neither may outlive the stop,
    // which comes once both are running.
    const fs::path started = folder / "started";
    // The marker file is made after the background job is launched and just before `exec`, so its
    // appearance means there is a grandchild for the stop to reach.
    const auto tool =
        script("sleeper", "'" + nap + "' 61 &\n: > '" + started.string() + "'\nexec '" + nap + "' 62");
    std::stop_source stop;
    // Declared after `stop`, which it uses by reference, so it is joined before `stop` is
    // destroyed.
    std::jthread stopper([&] {
        Testing::RunningProgram::waitForFile(started);
        stop.request_stop();
    });
    EXPECT_THROW(Shell::run(tool, {}, {.stop = stop.get_token()}), CancellationError);
    // Signalled at once, but a loaded machine may take a moment to let them end.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (anyProcessMentions(nap) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(anyProcessMentions(nap));
    // A stop request cannot be taken back, so this second run starts with a token that has already
    // fired and must fail as well.
    EXPECT_THROW(Shell::run(tool, {}, {.stop = stop.get_token()}), CancellationError) << "stopped before";
}

TEST_F(ShellTest, KeyVariablesReachOnlyTheProgramsThatAskForThem) {
    const ScopedVariable key("DORAVIVA_TEST_API_KEY", "sk-not-for-ffmpeg");
    const ScopedVariable other("DORAVIVA_TEST_SETTING", "kept");
    const auto tool =
        script("env", "printf '%s|%s' \"${DORAVIVA_TEST_API_KEY-none}\" \"$DORAVIVA_TEST_SETTING\"");
    // `${NAME-none}` prints `none` only for a variable that is unset, not for an empty one, so the
    // key has to be absent from the child's environment. The second variable shows that ordinary
    // settings still get through.
    EXPECT_EQ(Shell::run(tool, {}).stdoutText, "none|kept");
    EXPECT_EQ(Shell::run(tool, {}, {.keepsKeyVariables = true}).stdoutText, "sk-not-for-ffmpeg|kept");
    const auto shell = script("login", "echo \"/${DORAVIVA_TEST_API_KEY-none}\"");
    // The login shell is asked for its path without the key too; the slash in the script gives its
    // answer the form of a path.
    EXPECT_EQ(Shell::detail::pathsReportedBy(shell, 5), std::vector<std::string>{"/none"});
}

TEST_F(ShellTest, AChattyChildKeepsOnlyTheEndOfItsOutput) {
    const auto tool = script("chatty", "head -c 3000000 /dev/zero | tr '\\0' a\necho end\n"
                                       "head -c 3000000 /dev/zero | tr '\\0' b >&2\necho fin >&2");
    // The limit counts for each stream by itself, and the line end is part of it: 996 letters plus
    // the four bytes of `end` and its newline make 1000.
    const auto result = Shell::run(tool, {}, {.keptOutputBytes = 1000});
    EXPECT_EQ(result.stdoutText, repeated('a', 996) + "end\n");
    EXPECT_EQ(result.stderrText, repeated('b', 996) + "fin\n");
}

TEST_F(ShellTest, InvalidUTF8BecomesReplacementCharacters) {
    // Octal 377 is byte 0xFF, which never occurs in UTF-8. Octal 303 opens a two-byte character,
    // but the parenthesis cannot continue it, so the first byte alone is replaced and the
    // parenthesis stays.
    const auto result = Shell::run(script("bytes", "printf 'a\\377b'\nprintf '\\303(' >&2"), {});
    // The literal is split because `b` is a hexadecimal digit and would otherwise be read as part
    // of the last escape.
    EXPECT_EQ(result.stdoutText, "a\xEF\xBF\xBD"
                                 "b");
    EXPECT_EQ(result.stderrText, "\xEF\xBF\xBD(");
}

TEST_F(ShellTest, LaunchFailureNamesTheProgramAndTellsWhyInSpanish) {
    // Written without execute permission, so this one exists but cannot be started.
    Files::write(folder / "not-executable", "#!/bin/sh\n");
    struct Case {
        fs::path executable;
        std::optional<fs::path> directory;
        int error;
        std::string message;
    };
    // The last row gives the same error number as the first for another reason: `/bin/sh` exists
    // and the working folder does not, so the message has to name the folder as well.
    const std::vector<Case> cases = {
        {folder / "missing", std::nullopt, ENOENT,
         "No se pudo iniciar «" + (folder / "missing").string() + "»: no existe."},
        {folder / "not-executable", std::nullopt, EACCES,
         "No se pudo iniciar «" + (folder / "not-executable").string() + "»: no tenés permiso."},
        {"/bin/sh", folder / "no-such-folder", ENOENT,
         "No se pudo iniciar «/bin/sh» en la carpeta «" + (folder / "no-such-folder").string() +
             "»: no existe."},
    };
    for (const auto& c : cases) {
        try {
            Shell::run(c.executable, {}, {.currentDirectory = c.directory});
            ADD_FAILURE() << c.executable;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::error_code(c.error, std::generic_category())) << c.executable;
            EXPECT_EQ(error.what(), c.message);
            // The Spanish text is already complete, so the general description of file errors must
            // not wrap it or add to it.
            EXPECT_EQ(FileFailure::describe(error), c.message) << "shown as it is";
        }
    }
}

TEST_F(ShellTest, ChildPathIsFixedThenLoginThenOursWhole) {
    const auto tool = script("env", "printf '%s|%s' \"$PATH\" \"$TALVO_PROBE\"");
    std::vector<std::string> prefix = Shell::searchPaths();
    // The login shell's path is computed once per process. Asking for it here, before the loop
    // changes PATH, settles it for all the cases.
    prefix.insert(prefix.end(), Shell::loginShellPaths().begin(), Shell::loginShellPaths().end());
    const std::string fixedAndLogin = Text::joined(prefix, ":");
    struct Case {
        std::optional<std::string> path;
        std::string childPath;
    };
    // Our own PATH is appended unchanged, its empty element included. When it is unset or empty no
    // colon is added after the prefix, since an empty element at the end would stand for the
    // current folder.
    const std::vector<Case> cases = {
        {"/usr/bin::/bin", fixedAndLogin + ":/usr/bin::/bin"},
        {std::nullopt, fixedAndLogin},
        {"", fixedAndLogin},
    };
    // The equals sign and the space show that a value reaches the child whole, not cut at a
    // separator.
    const ScopedVariable probe("TALVO_PROBE", "a=b c");
    for (const auto& c : cases) {
        const ScopedVariable path("PATH", c.path);
        EXPECT_EQ(Shell::run(tool, {}).stdoutText, c.childPath + "|a=b c") << c.path.value_or("(none)");
    }
}

TEST_F(ShellTest, ChildrenInheritNoStrayDescriptors) {
    // Several runs at once; each child must hold its three standard streams and nothing else
    // (`ls` itself opens one descriptor for the folder it lists).
    std::vector<std::string> failures(4);
    {
        // The inner block ends the threads' life: they are joined at its closing brace, before the
        // results are read.
        std::vector<std::jthread> threads;
        for (auto& failure : failures)
            threads.emplace_back([&failure] {
                for (int i = 0; i < 10; ++i) {
                    // Descriptor 3 is the one `ls` opens for itself. A pipe end leaked from a run
                    // started at the same moment in another thread would show up as a further
                    // number.
                    const auto result = Shell::run("/bin/ls", {"/proc/self/fd"}, {.stdinText = "x"});
                    if (result.stdoutText != "0\n1\n2\n3\n")
                        failure = result.stdoutText + result.stderrText;
                }
            });
    }
    for (const auto& failure : failures)
        EXPECT_EQ(failure, "");
}

TEST(Shell, SearchPathsAreTheWellKnownToolFolders) {
    // With no home folder known, `value()` throws and the test fails here rather than comparing
    // made-up paths.
    const std::string home = Files::homeDirectory().value().string();
    const auto inHome = [&](const std::string& suffix) { return (fs::path(home) / suffix).string(); };
    const std::vector<std::string> expected = {"/opt/homebrew/bin",
                                               "/usr/local/bin",
                                               "/opt/local/bin",
                                               inHome(".local/bin"),
                                               inHome(".hermes/node/bin"),
                                               inHome(".bun/bin"),
                                               inHome(".cargo/bin"),
                                               inHome(".npm-global/bin"),
                                               inHome("bin"),
                                               "/usr/bin",
                                               "/bin",
                                               "/usr/sbin",
                                               "/sbin"};
    // Order counts as much as content, because the search takes the first folder that has the
    // program.
    EXPECT_EQ(Shell::searchPaths(), expected);
}

TEST_F(ShellTest, LoginShellPathIsWhatTheShellPrints) {
    // The fake shell answers only when called exactly as a login shell asked for its PATH.
    const auto shell = script("fake-shell", "[ \"$1\" = -lc ] && [ \"$2\" = 'echo $PATH' ] || exit 1\n"
                                            "echo noise >&2\n"
                                            "printf '  /opt/x::/opt/y:\\n\\n'");
    // Surrounding blanks, line ends and empty elements are dropped, so the printed text gives just
    // two folders. What the shell writes to its error stream does not mix in.
    EXPECT_EQ(Shell::detail::pathsReportedBy(shell, 5), (std::vector<std::string>{"/opt/x", "/opt/y"}));
    // A shell that says nothing, does not exist or may not be executed gives an empty list, not an
    // error.
    EXPECT_EQ(Shell::detail::pathsReportedBy(script("silent", "exit 0"), 5), std::vector<std::string>{});
    EXPECT_EQ(Shell::detail::pathsReportedBy(folder / "missing", 5), std::vector<std::string>{});
    // Would print `/opt/x` if it ran; without execute permission it does not.
    Files::write(folder / "plain", "#!/bin/sh\necho /opt/x\n");
    EXPECT_EQ(Shell::detail::pathsReportedBy(folder / "plain", 5), std::vector<std::string>{});
}

TEST_F(ShellTest, LoginShellThatHangsIsKilledAtItsLimit) {
    const auto pidFile = folder / "pid";
    const auto shell =
        script("hanging-shell", "echo $$ > '" + pidFile.string() + "'\necho /opt/x\nexec sleep 60");
    const auto start = std::chrono::steady_clock::now();
    // The script prints a folder before it hangs, yet the result is empty: an answer cut short by
    // the limit is thrown away.
    EXPECT_EQ(Shell::detail::pathsReportedBy(shell, 0.5), std::vector<std::string>{});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 9s);
    ASSERT_TRUE(fs::exists(pidFile));
    const auto pid =
        static_cast<pid_t>(Text::parseInteger(Text::trimmed(Files::readAll(pidFile))).value_or(0));
    ASSERT_GT(pid, 0);
    // Waits up to ten seconds (200 times 50 ms). A zombie still answers the probe, so the shell
    // must be reaped and not just killed.
    for (int attempt = 0; attempt < 200 && ::kill(pid, 0) == 0; ++attempt)
        std::this_thread::sleep_for(50ms);
    EXPECT_NE(::kill(pid, 0), 0) << "the hanging shell was left running";
}

TEST_F(ShellTest, LoginShellThatLeavesABackgroundJobStillAnswers) {
    // A profile that starts a background job hands it our pipe; the shell's own exit counts.
    const auto shell = script("busy-profile", "sleep 3 &\necho /opt/x");
    const auto start = std::chrono::steady_clock::now();
    // The background `sleep` holds the writing end of the pipe for three seconds, so waiting for
    // end of file would take that long. The bound of 2.5 seconds below tells the two apart, and
    // the limit of 30 is far from being reached.
    EXPECT_EQ(Shell::detail::pathsReportedBy(shell, 30), std::vector<std::string>{"/opt/x"});
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2500ms) << "waited for the background job";
}

TEST_F(ShellTest, WhichLooksInFixedFoldersThenOurPathAndTakesOnlyPlainNames) {
    const auto tool = script("talvo-only-here", "exit 0");
    Files::write(folder / "talvo-not-executable", "");
    // A folder that does not exist and an empty element come first; the search has to pass over
    // both to reach the test folder.
    const ScopedVariable path("PATH", "/nonexistent::" + folder.string());
    EXPECT_EQ(Shell::which("talvo-only-here"), tool);
    EXPECT_FALSE(Shell::which("talvo-not-executable"));
    EXPECT_FALSE(Shell::which("talvo-nowhere-" + Files::newUUID()));
    const auto sh = Shell::which("sh");
    ASSERT_TRUE(sh);
    EXPECT_TRUE(*sh == "/usr/bin/sh" || *sh == "/bin/sh") << *sh << ": the fixed folders come first";
    // The absolute path names a program that does exist, and the last name leads from the test
    // folder back to itself, so these are refused for their form and not because nothing is there.
    for (const std::string& name :
         std::vector<std::string>{"", ".", "..", tool.string(), "../" + folder.filename().string()})
        EXPECT_FALSE(Shell::which(name)) << name;
}

// Meaningful only in a process of its own (as ctest runs every case): the login shell's path is
// computed once per process, so the fake shell must be in place before anything asks for it.
TEST_F(ShellTest, ProgramOnlyOnTheLoginShellPathIsFoundAndRuns) {
    // The fake shell ignores its arguments and prints one folder. That folder is missing from PATH
    // below, so the tool can be found only through the login shell.
    const auto shell = script("login-shell", "echo " + (folder / "login-bin").string());
    const ScopedVariable shellVariable("SHELL", shell.string());
    const ScopedVariable path("PATH", "/usr/bin:/bin");
    fs::create_directories(folder / "login-bin");
    Files::write(folder / "login-bin" / "talvo-login-tool", "#!/bin/sh\necho \"desde el login: $0\"\n");
    fs::permissions(folder / "login-bin" / "talvo-login-tool", fs::perms::owner_all);
    // The first request in this process runs the shell named by SHELL; both variables must be set
    // by now.
    const auto& login = Shell::loginShellPaths();
    if (std::find(login.begin(), login.end(), (folder / "login-bin").string()) == login.end())
        GTEST_SKIP() << "the login shell's path was computed earlier in this process";
    const auto found = Shell::which("talvo-login-tool");
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, folder / "login-bin" / "talvo-login-tool");
    // The script prints `$0`, which shows that it was started by the full path that `which`
    // returned.
    EXPECT_EQ(Shell::run(*found, {}).stdoutText, "desde el login: " + found->string() + "\n");
}

} // namespace
} // namespace TalvoKit
