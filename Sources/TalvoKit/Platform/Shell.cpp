#include "TalvoKit/Platform/Shell.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/ChildProcess.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace TalvoKit::Shell {
namespace fs = std::filesystem;
namespace {

using ChildProcess::Clock;

/// A time limit beyond this many seconds is no limit (and would overflow the clock).
constexpr double longestTimeout = 1e9;

/// A variable that holds a service's API key: what a child that has no use for it must not see.
bool isKeyVariable(const std::string& variable) {
    const std::string name = variable.substr(0, variable.find('='));
    return name.ends_with("_API_KEY");
}

std::vector<std::string> withoutKeyVariables(std::vector<std::string> variables) {
    std::erase_if(variables, isKeyVariable);
    return variables;
}

/// Our environment with "PATH" replaced by the fixed folders, the login shell's folders and our
/// own "PATH" as one last entry, unchanged (its empty entries included).
std::vector<std::string> childEnvironment(std::vector<std::string> variables) {
    std::optional<std::string> currentPath;
    std::erase_if(variables, [&](const std::string& variable) {
        if (!Text::hasPrefix(variable, "PATH="))
            return false;
        if (!currentPath)
            currentPath = variable.substr(5); // the first one is the one getenv sees
        return true;
    });
    std::vector<std::string> entries = searchPaths();
    entries.insert(entries.end(), loginShellPaths().begin(), loginShellPaths().end());
    entries.push_back(currentPath.value_or(""));
    std::erase_if(entries, [](const std::string& entry) { return entry.empty(); });
    variables.push_back("PATH=" + Text::joined(entries, ":"));
    return variables;
}

/// The time limit as seconds from now: negative or NaN is 0, beyond `longestTimeout` is none.
std::optional<double> normalisedTimeout(std::optional<double> timeout) {
    if (!timeout || *timeout > longestTimeout)
        return std::nullopt;
    return std::isnan(*timeout) || *timeout < 0 ? 0.0 : *timeout;
}

Clock::time_point deadlineAfter(double seconds) {
    return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

bool isPlainFileName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." &&
           name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

} // namespace

ProcessResult run(const fs::path& executable, const std::vector<std::string>& arguments,
                  const RunOptions& options) {
    const auto timeout = normalisedTimeout(options.timeout);
    std::vector<std::string> environment = ChildProcess::currentEnvironment();
    if (!options.keepsKeyVariables)
        environment = withoutKeyVariables(std::move(environment));
    ChildProcess::Launch launch{.executable = executable,
                                .arguments = arguments,
                                .environment = childEnvironment(std::move(environment)),
                                .stdinText = options.stdinText,
                                .currentDirectory = options.currentDirectory,
                                .discardStderr = false,
                                .deadline = std::nullopt,
                                .stop = options.stop,
                                .keptOutputBytes = options.keptOutputBytes};
    if (timeout)
        launch.deadline = deadlineAfter(*timeout);
    if (options.stop.stop_requested())
        throw CancellationError();
    ChildProcess::Outcome collected = ChildProcess::run(launch);
    if (collected.stopped)
        throw CancellationError();
    if (collected.timedOut)
        throw ShellError::failed(executable.filename().string(), -1,
                                 "Sin respuesta tras " + std::to_string(static_cast<long long>(*timeout)) +
                                     "s");
    return {.status = collected.status,
            .stdoutText = Text::repairedUTF8(collected.stdoutBytes),
            .stderrText = Text::repairedUTF8(collected.stderrBytes)};
}

std::optional<fs::path> which(std::string_view name) {
    if (!isPlainFileName(name))
        return std::nullopt;
    std::vector<std::string> candidates = searchPaths();
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    if (const char* path = std::getenv("PATH")) {
        const auto pieces = Text::split(path, ':');
        candidates.insert(candidates.end(), pieces.begin(), pieces.end());
    }
    candidates.insert(candidates.end(), loginShellPaths().begin(), loginShellPaths().end());
    for (const auto& directory : candidates) {
        if (directory.empty())
            continue;
        fs::path candidate = fs::path(directory) / name;
        if (Files::isExecutableFile(candidate))
            return candidate;
    }
    return std::nullopt;
}

const std::vector<std::string>& searchPaths() {
    static const std::vector<std::string> paths = [] {
        std::vector<std::string> list = {"/opt/homebrew/bin", "/usr/local/bin", "/opt/local/bin"};
        // Without a home folder its tool folders are left out rather than looked for at the root.
        if (const auto home = Files::homeDirectory())
            for (const char* folder :
                 {".local/bin", ".hermes/node/bin", ".bun/bin", ".cargo/bin", ".npm-global/bin", "bin"})
                list.push_back((*home / folder).string());
        list.insert(list.end(), {"/usr/bin", "/bin", "/usr/sbin", "/sbin"});
        return list;
    }();
    return paths;
}

const std::vector<std::string>& loginShellPaths() {
    static const std::vector<std::string> paths = [] {
        // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
        const char* shell = std::getenv("SHELL");
        return detail::pathsReportedBy(shell != nullptr ? shell : "/bin/zsh",
                                       detail::loginShellTimeoutSeconds);
    }();
    return paths;
}

namespace detail {

std::vector<std::string> pathsReportedBy(const fs::path& shellProgram, double timeoutSeconds) {
    if (!Files::isExecutableFile(shellProgram))
        return {};
    // Our environment as it is but for the keys: a login shell runs the user's start-up files,
    // which have no business with them.
    ChildProcess::Launch launch{.executable = shellProgram,
                                .arguments = {"-lc", "echo $PATH"},
                                .environment = withoutKeyVariables(ChildProcess::currentEnvironment()),
                                .stdinText = std::nullopt,
                                .currentDirectory = std::nullopt,
                                .discardStderr = true,
                                .deadline =
                                    deadlineAfter(normalisedTimeout(timeoutSeconds).value_or(longestTimeout)),
                                .stop = {},
                                .keptOutputBytes = keptOutputTail};
    ChildProcess::Outcome collected;
    try {
        collected = ChildProcess::run(launch);
    } catch (const std::system_error&) {
        return {};
    }
    if (collected.timedOut)
        return {};
    auto pieces = Text::split(Text::trimmed(Text::repairedUTF8(collected.stdoutBytes)), ':');
    std::erase_if(pieces, [](const std::string& piece) { return piece.empty(); });
    return pieces;
}

} // namespace detail
} // namespace TalvoKit::Shell
