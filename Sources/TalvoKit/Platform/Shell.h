#pragma once

#include "TalvoKit/Platform/ProcessResult.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// How one child is run; every field is optional.
struct RunOptions {
    /// Text fed to the child's standard input, which is then closed. Without it the child reads
    /// the null device, never our own input.
    std::optional<std::string> stdinText{};
    std::optional<std::filesystem::path> currentDirectory{};
    /// Seconds after which the child is terminated and the run fails. Negative or NaN acts as 0;
    /// infinity (or more than 10^9 seconds) means no limit.
    std::optional<double> timeout{};
    /// A stop ends the child (and whatever it started) and the run fails with
    /// `CancellationError` once it has ended.
    std::stop_token stop{};
    /// Each output stream keeps only its last this many bytes.
    std::optional<std::size_t> keptOutputBytes{};
    /// Whether the child gets the API-key variables of our environment (names ending in
    /// "_API_KEY"). Only a program that may sign in with one needs them.
    bool keepsKeyVariables = false;
};

/// The one place that starts other programs and finds them on disk. Programs are always given
/// an argument list, never a shell command line. Children get a search path extended with the
/// usual tool folders and the login shell's own path, so that tools installed outside the
/// system folders are found even when we were started with a minimal environment.
namespace Shell {
/// How much of a chatty program's output is worth keeping: the end, where it says what failed.
inline constexpr std::size_t keptOutputTail = std::size_t{256} * 1024;

/// Runs `executable` with `arguments` and waits for it. Both output streams are drained while
/// the input is written and while the child runs, so neither can stall it. The child gets our
/// environment without the API-key variables (unless asked to keep them) and with "PATH"
/// replaced by the fixed folders, the login shell's folders and our own "PATH" (whole, last).
/// It runs in a process group of its own, which ends with it when it is stopped or overruns its
/// time, and it dies with the thread that started it. A non-zero exit status is returned, not
/// raised; a child killed by a signal reports 128 + the signal number. Throws
/// `std::system_error` (naming the program) when the child cannot be started,
/// `ShellError::failed` (status -1) when the time limit passes (the child is then ended in the
/// background) and `CancellationError` on a stop. Safe to call from several threads.
ProcessResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  const RunOptions& options = {});

/// The first executable file called `name` in the fixed folders, then our "PATH", then the
/// login shell's path. A name that is not a plain file name (empty, ".", "..", holding "/")
/// finds nothing.
std::optional<std::filesystem::path> which(std::string_view name);

/// Well-known tool folders, in lookup order (computed once).
const std::vector<std::string>& searchPaths();
/// The login shell's "PATH" ("SHELL", else /bin/zsh, run as `-lc "echo $PATH"`), computed once;
/// empty when the shell cannot tell or does not answer within `detail::loginShellTimeoutSeconds`.
const std::vector<std::string>& loginShellPaths();

/// Internals, exposed so that they can be tested on their own; product code does not use them.
namespace detail {

/// How long the login shell may take to print its search path before it is killed.
inline constexpr double loginShellTimeoutSeconds = 5;

/// The folders that `shellProgram -lc "echo $PATH"` prints, in order, empty pieces dropped.
/// Empty when the program is not executable, cannot be started or does not exit within
/// `timeoutSeconds` (it is then killed).
std::vector<std::string> pathsReportedBy(const std::filesystem::path& shellProgram, double timeoutSeconds);

} // namespace detail

} // namespace Shell
} // namespace TalvoKit
