#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

/// The operating system's part of the process runner: starting one child from an argument
/// list and collecting what it writes. `Shell` decides what to run and with which environment;
/// this only runs it. One implementation per platform (Linux/ holds the POSIX one).
namespace TalvoKit::ChildProcess {

using Clock = std::chrono::steady_clock;

/// Everything one launch needs, the environment already complete.
struct Launch {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    /// Fed to the child's standard input, which is then closed; without it the child inherits ours.
    std::optional<std::string> stdinText;
    std::optional<std::filesystem::path> currentDirectory;
    /// Standard error to the null device instead of a pipe.
    bool discardStderr = false;
    std::optional<Clock::time_point> deadline;
};

/// How the child ended and the raw bytes of its two output streams.
struct Outcome {
    /// The deadline passed: the child was asked to terminate and is reaped in the background.
    bool timedOut = false;
    /// The exit status, or 128 + the signal for a child that was killed.
    int32_t status = 0;
    std::string stdoutBytes;
    std::string stderrBytes;
};

/// Starts the child and waits for it (or its deadline), draining both outputs while the input is
/// written. Throws `std::system_error` naming the program when it cannot be started. Safe to call
/// from several threads.
Outcome run(const Launch& launch);

/// Our own environment, one "NAME=value" text a variable.
std::vector<std::string> currentEnvironment();

} // namespace TalvoKit::ChildProcess
