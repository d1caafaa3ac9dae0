#pragma once

#include "TalvoKit/Core/ProcessResult.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// How one child is run; every field is optional.
struct RunOptions {
    /// Text fed to the child's standard input, which is then closed. Without it the child
    /// inherits our standard input.
    std::optional<std::string> stdinText;
    std::optional<std::filesystem::path> currentDirectory;
    /// Seconds after which the child is terminated and the run fails.
    std::optional<double> timeout;
};

/// The one place that starts other programs and finds them on disk. Programs are always given
/// an argument list, never a shell command line. Children get a search path extended with the
/// usual tool folders and the login shell's own path, so that tools installed outside the
/// system folders are found even when we were started with a minimal environment.
namespace Shell {

/// Runs `executable` with `arguments` and waits for it. Both output streams are drained while
/// the child runs, so neither can stall it. A non-zero exit status is returned, not raised.
/// Throws `std::system_error` when the child cannot be started and `ShellError::failed` (status
/// -1) when the time limit passes.
ProcessResult run(const std::filesystem::path& executable, const std::vector<std::string>& arguments,
                  const RunOptions& options = {});

/// The first executable file called `name` in the fixed folders, then our "PATH", then the
/// login shell's path.
std::optional<std::filesystem::path> which(std::string_view name);

/// Well-known tool folders, in lookup order (computed once).
const std::vector<std::string>& searchPaths();
/// The login shell's "PATH", computed once; empty when the shell cannot tell.
const std::vector<std::string>& loginShellPaths();

} // namespace Shell
} // namespace TalvoKit
