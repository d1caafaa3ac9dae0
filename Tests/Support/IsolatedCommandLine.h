#pragma once

#include "TalvoKit/Platform/Shell.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace TalvoKit::Testing {

/// Runs doraviva-cli with a home, settings, data and temporary folder of its own inside
/// `root`, so that no real settings, cache or work folder is touched or mistaken for ours.
class IsolatedCommandLine {
public:
    explicit IsolatedCommandLine(std::filesystem::path root) : root_(std::move(root)) {
        for (const char* sub : {"tmp", "home/.config/DoravIVA", "home/.local/share"})
            std::filesystem::create_directories(root_ / sub);
    }

    /// The variables that point the command line at the private folders, plus `extra`.
    std::vector<std::string> environment(const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> variables = {
            "HOME=" + (root_ / "home").string(), "TMPDIR=" + temporary().string(),
            "XDG_CONFIG_HOME=" + (root_ / "home/.config").string(), "XDG_DATA_HOME=" + dataHome().string()};
        variables.insert(variables.end(), extra.begin(), extra.end());
        return variables;
    }

    ProcessResult run(const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                      std::optional<std::string> input = std::nullopt) const {
        return runIn(std::nullopt, arguments, extra, std::move(input));
    }

    /// `run` started in `folder`, as a user who types the files' names as the shell shows them.
    ProcessResult runIn(const std::optional<std::filesystem::path>& folder,
                        const std::vector<std::string>& arguments, const std::vector<std::string>& extra = {},
                        std::optional<std::string> input = std::nullopt) const {
        auto all = environment(extra);
        all.emplace_back(DORAVIVA_CLI);
        all.insert(all.end(), arguments.begin(), arguments.end());
        return Shell::run("/usr/bin/env", all, {.stdinText = std::move(input), .currentDirectory = folder});
    }

    /// Runs `sh -c` on the command line with `tail` (its arguments and redirections, quoted for
    /// the shell) in the background, sends it SIGTERM after two seconds and returns what the shell
    /// printed: the command line's exit status. A background job of a script ignores SIGINT, so
    /// Ctrl-C's own signal cannot be sent this way.
    ProcessResult stoppedAfterTwoSeconds(const std::string& tail) const {
        std::string command = "env";
        for (const auto& variable : environment())
            command += " '" + variable + "'";
        command += std::string(" '") + DORAVIVA_CLI + "' " + tail +
                   " & pid=$!; sleep 2; kill -TERM $pid; wait $pid; echo $?";
        return Shell::run("/bin/sh", {"-c", command}, {.timeout = 60});
    }

    /// Whether a job's work folder was left in the private temporary folder.
    bool workFoldersLeft() const {
        return std::ranges::any_of(std::filesystem::directory_iterator(temporary()),
                                   [](const std::filesystem::directory_entry& entry) {
                                       return entry.path().filename().string().starts_with("doraviva-");
                                   });
    }

    std::filesystem::path temporary() const { return root_ / "tmp"; }
    std::filesystem::path dataHome() const { return root_ / "home/.local/share"; }
    std::filesystem::path settingsFile() const { return root_ / "home/.config/DoravIVA/DoravIVA.conf"; }

private:
    std::filesystem::path root_;
};

} // namespace TalvoKit::Testing
