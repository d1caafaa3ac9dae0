#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

/// The operating system's part of the process runner: starting one child from an argument
/// list and collecting what it writes. `Shell` decides what to run and with which environment;
/// this only runs it. One implementation per platform (Linux/ holds the POSIX one).
///
/// Every child reads its standard input from the text given or from the null device (never
/// from ours), leads a process group of its own (so that ending it ends whatever it started)
/// and, where the system allows it, is killed when the thread that started it goes away.
namespace TalvoKit::ChildProcess {

using Clock = std::chrono::steady_clock;

/// Everything one launch needs, the environment already complete.
struct Launch {
    std::filesystem::path executable;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    /// Fed to the child's standard input, which is then closed; without it the child reads the
    /// null device.
    std::optional<std::string> stdinText;
    std::optional<std::filesystem::path> currentDirectory;
    /// Standard error to the null device instead of a pipe.
    bool discardStderr = false;
    std::optional<Clock::time_point> deadline;
    /// A stop ends the child's process group (terminate, then kill after a short grace) and the
    /// run returns once it has ended.
    std::stop_token stop;
    /// Each output stream keeps only its last this many bytes (a chatty child cannot fill our
    /// memory); without it everything is kept.
    std::optional<std::size_t> keptOutputBytes;
};

/// How the child ended and the raw bytes of its two output streams.
struct Outcome {
    /// The deadline passed: the child was asked to terminate and is reaped in the background.
    bool timedOut = false;
    /// The stop was requested: the child's group has been ended and reaped.
    bool stopped = false;
    /// The exit status, or 128 + the signal for a child that was killed.
    int32_t status = 0;
    std::string stdoutBytes;
    std::string stderrBytes;
};

/// Starts the child and waits for it (or its deadline, or the stop), draining both outputs while
/// the input is written. Throws `std::system_error` naming the program when it cannot be
/// started. Safe to call from several threads.
Outcome run(const Launch& launch);

/// Kills the process group of every child still running, at once. For a program that must exit
/// now (a second interrupt) and still leave nothing running behind it.
void killAll() noexcept;

/// Sends `signal` to the process group of every child still running: how a stop (Ctrl-Z) and
/// the continue after it reach children that lead groups of their own.
void signalAll(int signal) noexcept;

/// Our own environment, one "NAME=value" text a variable.
std::vector<std::string> currentEnvironment();

} // namespace TalvoKit::ChildProcess
