#pragma once

#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace TalvoKit::Testing {

/// A program started in the background in a session of its own, with its output in files, so
/// that a test can signal it at the moment it chooses and afterwards find every process it left
/// running: by session (whatever it started, in any process group) and by name.
class RunningProgram {
public:
    /// Starts `arguments[0]` with the rest as its arguments and our environment; standard input
    /// is `stdinPath` (the null device by default), the two outputs go to `stdoutPath` and
    /// `stderrPath`.
    RunningProgram(std::vector<std::string> arguments, const std::filesystem::path& stdoutPath,
                   const std::filesystem::path& stderrPath,
                   const std::filesystem::path& stdinPath = "/dev/null")
        : stdoutPath_(stdoutPath), stderrPath_(stderrPath) {
        std::vector<char*> argv;
        argv.reserve(arguments.size() + 1);
        for (auto& argument : arguments)
            argv.push_back(argument.data());
        argv.push_back(nullptr);
        const std::string in = stdinPath.string();
        const std::string out = stdoutPath.string();
        const std::string err = stderrPath.string();
        pid_ = ::fork();
        if (pid_ == 0) {
            ::setsid();
            const int input = ::open(in.c_str(), O_RDONLY);
            const int output = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int error = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (input < 0 || output < 0 || error < 0 || ::dup2(input, 0) < 0 || ::dup2(output, 1) < 0 ||
                ::dup2(error, 2) < 0)
                ::_exit(126);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
    }
    ~RunningProgram() {
        if (!status_) {
            ::kill(-pid_, SIGKILL);
            wait(std::chrono::seconds(10));
        }
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int number) const { ::kill(pid_, number); }

    /// Its exit status (128 + the signal for a program killed by one), or none when it is still
    /// running after `patience`.
    std::optional<int> wait(std::chrono::milliseconds patience = std::chrono::seconds(60)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!status_) {
            int raw = 0;
            const pid_t done = ::waitpid(pid_, &raw, WNOHANG);
            if (done == pid_)
                status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            else if (done < 0 && errno != EINTR)
                status_ = -1;
            else if (std::chrono::steady_clock::now() >= until)
                return std::nullopt;
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return status_;
    }

    std::string stdoutText() const { return contents(stdoutPath_); }
    std::string stderrText() const { return contents(stderrPath_); }

    /// Live processes of its session, and any whose command line mentions `needle`.
    std::vector<pid_t> leftovers(const std::string& needle) const {
        std::vector<pid_t> found;
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename().string();
            if (name.find_first_not_of("0123456789") != std::string::npos || std::stoi(name) == ::getpid())
                continue;
            const std::string stat = contents(entry.path() / "stat");
            const auto close = stat.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream fields(stat.substr(close + 2));
            std::string state;
            pid_t parent = 0;
            pid_t group = 0;
            pid_t session = 0;
            fields >> state >> parent >> group >> session;
            if (state == "Z" || state == "X")
                continue;
            if (session == pid_ || contents(entry.path() / "cmdline").find(needle) != std::string::npos)
                found.push_back(std::stoi(name));
        }
        return found;
    }

    /// Blocks until `path` exists (or `patience` has passed).
    static bool waitForFile(const std::filesystem::path& path,
                            std::chrono::milliseconds patience = std::chrono::seconds(30)) {
        const auto until = std::chrono::steady_clock::now() + patience;
        while (!std::filesystem::exists(path)) {
            if (std::chrono::steady_clock::now() >= until)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    static std::string contents(const std::filesystem::path& path) {
        std::ifstream file(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    }

    std::filesystem::path stdoutPath_;
    std::filesystem::path stderrPath_;
    pid_t pid_ = -1;
    std::optional<int> status_;
};

} // namespace TalvoKit::Testing
