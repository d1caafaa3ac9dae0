#include "TalvoKit/Platform/ChildProcess.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace TalvoKit::ChildProcess {
namespace fs = std::filesystem;
namespace {

/// How often a run with open pipes looks whether the child has ended, and how often a waiting
/// run with a time limit looks at the clock.
constexpr std::chrono::milliseconds pollInterval{50};
/// How long a child that overran its time limit gets to end after SIGTERM before SIGKILL.
constexpr std::chrono::seconds terminationGrace{3};
constexpr std::size_t chunkSize = 1 << 16;

[[noreturn]] void failWith(int error, const std::string& what) {
    throw std::system_error(error, std::generic_category(), what);
}

/// Owns a file descriptor so that every way out of a run closes it.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { reset(); }
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    int get() const { return fd_; }
    bool isOpen() const { return fd_ >= 0; }
    // A close error on a pipe is of no use to anybody: the data is either written or not wanted.
    void reset() {
        if (fd_ >= 0)
            ::close(std::exchange(fd_, -1));
    }

private:
    int fd_ = -1;
};

struct Pipe {
    Descriptor readEnd;
    Descriptor writeEnd;
};

/// Moves a close-on-exec descriptor above 0, 1 and 2, so that duplicating it onto a standard
/// stream in the child always makes a fresh descriptor (a dup onto itself would keep the
/// close-on-exec flag, and the child would lose the stream).
int aboveStandardStreams(int fd) {
    if (fd > STDERR_FILENO)
        return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    const int error = errno;
    ::close(fd);
    if (moved < 0)
        errno = error;
    return moved;
}

/// A pipe whose ends are close-on-exec from birth, so that runs on other threads cannot leak
/// them into their children (a leaked write end would keep our read end open forever).
Pipe makePipe(const std::string& program) {
    std::array<int, 2> fds{};
    if (::pipe2(fds.data(), O_CLOEXEC) != 0)
        failWith(errno, "No se pudo crear una tubería para «" + program + "»");
    Pipe pipe{Descriptor(aboveStandardStreams(fds[0])), Descriptor(aboveStandardStreams(fds[1]))};
    if (!pipe.readEnd.isOpen() || !pipe.writeEnd.isOpen())
        failWith(errno, "No se pudo crear una tubería para «" + program + "»");
    return pipe;
}

void makeNonBlocking(const Descriptor& fd) {
    const int flags = ::fcntl(fd.get(), F_GETFL);
    if (flags < 0 || ::fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) < 0)
        failWith(errno, "No se pudo preparar una tubería");
}

/// `write` with SIGPIPE held back: a child that closed its input must not kill us. The signal
/// the write raises (if any) is taken off the thread again before it is unblocked.
ssize_t writeWithoutSigpipe(int fd, const char* bytes, std::size_t count) {
    sigset_t pipeSignal;
    sigset_t previous;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &previous);
    sigset_t pending;
    sigpending(&pending);
    const bool alreadyPending = sigismember(&pending, SIGPIPE) == 1;

    const ssize_t written = ::write(fd, bytes, count);
    const int error = errno;
    if (written < 0 && error == EPIPE && !alreadyPending) {
        const timespec noWait{};
        while (sigtimedwait(&pipeSignal, nullptr, &noWait) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    errno = error;
    return written;
}

/// Termination status as one number: the exit code, or 128 + the signal for a killed child (the
/// shells' convention, so that it never reads as success).
int32_t statusFrom(int waitStatus) {
    if (WIFEXITED(waitStatus))
        return WEXITSTATUS(waitStatus);
    if (WIFSIGNALED(waitStatus))
        return 128 + WTERMSIG(waitStatus);
    return waitStatus;
}

/// Waits for a child that was asked to end; kills it if it does not end within the grace time.
void reap(pid_t pid) {
    const auto killAt = Clock::now() + terminationGrace;
    int waitStatus = 0;
    while (true) {
        const pid_t done = ::waitpid(pid, &waitStatus, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR))
            return;
        if (Clock::now() >= killAt)
            break;
        std::this_thread::sleep_for(pollInterval);
    }
    ::kill(pid, SIGKILL);
    while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
    }
}

/// A started child. Leaving a run in any way other than through its exit (time limit, error)
/// asks it to terminate and reaps it on a thread of its own, so that no zombie is left behind and
/// the run fails at once.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0)
            abandon();
    }

    /// The termination status if the child has ended, without waiting.
    std::optional<int32_t> poll() { return waitFor(WNOHANG); }
    int32_t wait() { return *waitFor(0); }

private:
    std::optional<int32_t> waitFor(int options) {
        int waitStatus = 0;
        while (true) {
            const pid_t done = ::waitpid(pid_, &waitStatus, options);
            if (done == pid_) {
                pid_ = -1;
                return statusFrom(waitStatus);
            }
            if (done == 0)
                return std::nullopt;
            if (errno != EINTR) {
                const int error = errno;
                pid_ = -1; // not ours to wait for any more (someone else reaped it)
                failWith(error, "No se pudo esperar al programa");
            }
        }
    }

    void abandon() noexcept {
        const pid_t pid = std::exchange(pid_, -1);
        ::kill(pid, SIGTERM);
        try {
            std::thread(reap, pid).detach();
        } catch (...) {
            ::kill(pid, SIGKILL);
            int waitStatus = 0;
            while (::waitpid(pid, &waitStatus, 0) < 0 && errno == EINTR) {
            }
        }
    }

    pid_t pid_;
};

class FileActions {
public:
    FileActions() {
        if (const int error = posix_spawn_file_actions_init(&actions_))
            failWith(error, "No se pudo preparar el programa");
    }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions_); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_;
};

class SpawnAttributes {
public:
    SpawnAttributes() {
        if (const int error = posix_spawnattr_init(&attributes_))
            failWith(error, "No se pudo preparar el programa");
    }
    ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_;
};

void check(int error) {
    if (error != 0)
        failWith(error, "No se pudo preparar el programa");
}

/// Reads what is available. False at end of file or on an error (the pipe is then done).
bool readSome(const Descriptor& fd, std::string& into, std::vector<char>& chunk) {
    const ssize_t count = ::read(fd.get(), chunk.data(), chunk.size());
    if (count > 0) {
        into.append(chunk.data(), static_cast<std::size_t>(count));
        return true;
    }
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

/// After the child has ended: whatever is in the pipe now (stops at a short read, so that a
/// grandchild still writing cannot keep us here).
void drain(Descriptor& fd, std::string& into, std::vector<char>& chunk) {
    while (fd.isOpen()) {
        const std::size_t before = into.size();
        if (!readSome(fd, into, chunk) || into.size() - before < chunk.size())
            fd.reset();
    }
}

} // namespace

Outcome run(const Launch& launch) {
    const std::string program = launch.executable.string();
    // A relative address is taken from our folder, never from the child's new working folder.
    fs::path executable = launch.executable;
    if (executable.is_relative()) {
        std::error_code ignored;
        if (auto absolute = fs::absolute(executable, ignored); !ignored)
            executable = std::move(absolute);
    }

    Pipe out = makePipe(program);
    Pipe err;
    if (!launch.discardStderr)
        err = makePipe(program);
    Pipe in;
    if (launch.stdinText)
        in = makePipe(program);

    FileActions actions;
    check(posix_spawn_file_actions_adddup2(actions.get(), out.writeEnd.get(), STDOUT_FILENO));
    if (launch.discardStderr)
        check(posix_spawn_file_actions_addopen(actions.get(), STDERR_FILENO, "/dev/null", O_WRONLY, 0));
    else
        check(posix_spawn_file_actions_adddup2(actions.get(), err.writeEnd.get(), STDERR_FILENO));
    if (launch.stdinText)
        check(posix_spawn_file_actions_adddup2(actions.get(), in.readEnd.get(), STDIN_FILENO));
#if defined(__GLIBC__) && __GLIBC_PREREQ(2, 34)
    // Descriptors that other code opened without close-on-exec stay ours too.
    check(posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1));
#endif
    if (launch.currentDirectory)
        check(posix_spawn_file_actions_addchdir_np(actions.get(), launch.currentDirectory->c_str()));

    // The child starts with no blocked signals and SIGPIPE at its default, whatever the calling
    // thread or the host application did with them.
    SpawnAttributes attributes;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    check(posix_spawnattr_setsigmask(attributes.get(), &noSignals));
    check(posix_spawnattr_setsigdefault(attributes.get(), &defaults));
    check(posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));

    std::vector<char*> argv;
    std::string argv0 = executable.string();
    argv.push_back(argv0.data());
    std::vector<std::string> arguments = launch.arguments;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> environment = launch.environment;
    std::vector<char*> envp;
    envp.reserve(environment.size() + 1);
    for (auto& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, executable.c_str(), actions.get(), attributes.get(), argv.data(),
                                      envp.data())) {
        std::string what = "No se pudo iniciar «" + program + "»";
        if (launch.currentDirectory)
            what += " en la carpeta «" + launch.currentDirectory->string() + "»";
        failWith(error, what);
    }
    Child child(pid);

    // Only the child holds these now, so our reads see end of file when it is done with them.
    out.writeEnd.reset();
    err.writeEnd.reset();
    in.readEnd.reset();
    makeNonBlocking(out.readEnd);
    if (err.readEnd.isOpen())
        makeNonBlocking(err.readEnd);

    std::string_view input;
    if (launch.stdinText) {
        input = *launch.stdinText;
        if (input.empty())
            in.writeEnd.reset(); // the child reads end of file at once
        else
            makeNonBlocking(in.writeEnd);
    }

    Outcome collected;
    std::vector<char> chunk(chunkSize);
    // Input and both outputs in one loop: a child that writes a lot before it reads its input
    // finds its output pipes drained while we are still feeding it.
    while (true) {
        std::array<pollfd, 3> fds{};
        nfds_t count = 0;
        int outIndex = -1;
        int errIndex = -1;
        int inIndex = -1;
        if (out.readEnd.isOpen()) {
            outIndex = static_cast<int>(count);
            fds[count++] = {out.readEnd.get(), POLLIN, 0};
        }
        if (err.readEnd.isOpen()) {
            errIndex = static_cast<int>(count);
            fds[count++] = {err.readEnd.get(), POLLIN, 0};
        }
        if (in.writeEnd.isOpen()) {
            inIndex = static_cast<int>(count);
            fds[count++] = {in.writeEnd.get(), POLLOUT, 0};
        }

        if (count == 0 && !launch.deadline) {
            collected.status = child.wait();
            break;
        }
        auto wait = pollInterval;
        if (launch.deadline) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(*launch.deadline - Clock::now());
            wait = std::clamp(left, std::chrono::milliseconds(0), pollInterval);
        }
        const int ready = ::poll(fds.data(), count, static_cast<int>(wait.count()));
        if (ready < 0 && errno != EINTR)
            failWith(errno, "No se pudo leer la salida de «" + program + "»");
        if (ready > 0) {
            const auto has = [&](int index, short events) {
                return index >= 0 && (fds.at(static_cast<size_t>(index)).revents & events);
            };
            if (has(outIndex, POLLIN | POLLHUP | POLLERR) &&
                !readSome(out.readEnd, collected.stdoutBytes, chunk))
                out.readEnd.reset();
            if (has(errIndex, POLLIN | POLLHUP | POLLERR) &&
                !readSome(err.readEnd, collected.stderrBytes, chunk))
                err.readEnd.reset();
            if (has(inIndex, POLLOUT | POLLHUP | POLLERR)) {
                const ssize_t written =
                    writeWithoutSigpipe(in.writeEnd.get(), input.data(), std::min(input.size(), chunkSize));
                if (written > 0)
                    input.remove_prefix(static_cast<std::size_t>(written));
                // Any error but "try again" means the child takes no more input (EPIPE: it
                // closed its end); what it does with that is its own business.
                const bool retry = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
                if (input.empty() || (written < 0 && !retry))
                    in.writeEnd.reset();
            }
        }

        if (const auto status = child.poll()) {
            collected.status = *status;
            break;
        }
        if (launch.deadline && Clock::now() >= *launch.deadline) {
            collected.timedOut = true;
            return collected; // `child` asks it to terminate and reaps it in the background
        }
    }

    drain(out.readEnd, collected.stdoutBytes, chunk);
    drain(err.readEnd, collected.stderrBytes, chunk);
    return collected;
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    return variables;
}

} // namespace TalvoKit::ChildProcess
