#include "TalvoKit/Platform/ChildProcess.h"

#include "TalvoKit/Platform/ChildProcessError.h"
#include "TalvoKit/Platform/ProcessMechanics.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <fcntl.h>
#include <initializer_list>
#include <mutex>
#include <optional>
#include <poll.h>
#include <set>
#include <string_view>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>

namespace TalvoKit::ChildProcess {
namespace fs = std::filesystem;
namespace {

/// How often a run looks whether the child has ended where the system gives no notice of it.
constexpr std::chrono::milliseconds unnoticedExitInterval{50};
/// How long an ended group gets after SIGTERM before SIGKILL.
constexpr std::chrono::seconds terminationGrace{2};
constexpr std::size_t chunkSize = 1 << 16;

[[noreturn]] void failWith(int error, const std::string& what) {
    throw ChildProcessError(error, what);
}

/// The process groups of the children still running, for `killAll`.
class LiveGroups {
public:
    static LiveGroups& shared() {
        // Never destroyed: a child may still be reaped while static objects go away at exit.
        static auto* const groups = new LiveGroups;
        return *groups;
    }
    void add(pid_t group) {
        const std::lock_guard lock(mutex_);
        groups_.insert(group);
    }
    void remove(pid_t group) {
        const std::lock_guard lock(mutex_);
        groups_.erase(group);
    }
    void signalAll(int signal) noexcept {
        const std::lock_guard lock(mutex_);
        for (const pid_t group : groups_)
            ::kill(-group, signal);
    }

private:
    std::mutex mutex_;
    std::set<pid_t> groups_;
};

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
    if (fd > STDERR_FILENO || fd < 0)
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
    if (const int error = ProcessMechanics::makeCloseOnExecPipe(fds))
        failWith(error, "No se pudo crear una tubería para «" + program + "»");
    Pipe pipe{Descriptor(aboveStandardStreams(fds[0])), Descriptor(aboveStandardStreams(fds[1]))};
    if (!pipe.readEnd.isOpen() || !pipe.writeEnd.isOpen())
        failWith(errno, "No se pudo crear una tubería para «" + program + "»");
    return pipe;
}

Descriptor openNullDevice(int flags) {
    Descriptor null(aboveStandardStreams(::open("/dev/null", flags | O_CLOEXEC)));
    if (!null.isOpen())
        failWith(errno, "No se pudo abrir /dev/null");
    return null;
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

/// Whether the child has ended, leaving it unreaped: while it is a zombie its number (and so
/// its process group's) cannot be given to another process.
bool hasEnded(pid_t pid) {
    siginfo_t info{};
    while (::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) < 0) {
        if (errno != EINTR)
            return true; // not ours to wait for any more
    }
    return info.si_pid == pid;
}

int32_t reapNow(pid_t pid) {
    int waitStatus = 0;
    while (::waitpid(pid, &waitStatus, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    return statusFrom(waitStatus);
}

/// Ends the child's whole group: SIGTERM, SIGKILL once the grace has passed, and SIGKILL again
/// after the leader has ended, for whatever it left behind. Returns the leader's status.
int32_t endGroup(pid_t pid) {
    ::kill(-pid, SIGTERM);
    const auto killAt = Clock::now() + terminationGrace;
    while (!hasEnded(pid) && Clock::now() < killAt)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ::kill(-pid, SIGKILL);
    const int32_t status = reapNow(pid);
    LiveGroups::shared().remove(pid);
    return status;
}

/// A started child. Leaving a run in any way other than through its end (time limit, error)
/// ends its group on a thread of its own, so that no zombie is left behind and the run fails at
/// once.
class Child {
public:
    explicit Child(pid_t pid) : pid_(pid), exitNotice_(ProcessMechanics::exitNotice(pid)) {
        LiveGroups::shared().add(pid);
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0)
            abandon();
    }

    /// The termination status if the child has ended, without waiting.
    std::optional<int32_t> poll() {
        if (!hasEnded(pid_))
            return std::nullopt;
        const int32_t status = reapNow(pid_);
        LiveGroups::shared().remove(std::exchange(pid_, -1));
        return status;
    }

    /// Ends the group now and waits for it.
    int32_t end() { return endGroup(std::exchange(pid_, -1)); }

    /// Readable once the child has ended, so that a wait wakes at once; closed where the
    /// system has no such descriptor (the wait then looks now and then).
    const Descriptor& exitNotice() const { return exitNotice_; }

private:
    void abandon() noexcept {
        const pid_t pid = std::exchange(pid_, -1);
        try {
            std::thread(endGroup, pid).detach();
        } catch (...) {
            ::kill(-pid, SIGKILL);
            reapNow(pid);
            LiveGroups::shared().remove(pid);
        }
    }

    pid_t pid_;
    Descriptor exitNotice_;
};

/// What the forked child does before it becomes the program. Only async-signal-safe calls: the
/// parent may have other threads, whose locks the copy holds for ever.
struct ChildSetup {
    int stdinFd;
    int stdoutFd;
    int stderrFd;
    const char* directory;
    const char* executable;
    char** argv;
    char** envp;
    int errorPipe;
    pid_t parent;

    [[noreturn]] void exec() const noexcept {
        ::setpgid(0, 0);
        // Ends the child when the thread that started it is gone, however the program ended.
        ProcessMechanics::dieWithStarter();
        if (::getppid() != parent)
            ::_exit(127); // the parent went away before the request took effect
        // Our handlers and ignored signals are not the program's business.
        struct sigaction defaults {};
        defaults.sa_handler = SIG_DFL;
        for (const int signal : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT})
            ::sigaction(signal, &defaults, nullptr);
        sigset_t none;
        sigemptyset(&none);
        // NOLINTNEXTLINE(concurrency-mt-unsafe): the forked copy has one thread
        ::sigprocmask(SIG_SETMASK, &none, nullptr);
        if (::dup2(stdinFd, STDIN_FILENO) < 0 || ::dup2(stdoutFd, STDOUT_FILENO) < 0 ||
            ::dup2(stderrFd, STDERR_FILENO) < 0)
            fail();
        // Descriptors that other code opened without close-on-exec stay ours too.
        ProcessMechanics::closeOtherDescriptorsOnExec();
        if (directory != nullptr && ::chdir(directory) != 0)
            fail();
        ::execve(executable, argv, envp);
        fail();
    }

    [[noreturn]] void fail() const noexcept {
        const int error = errno;
        [[maybe_unused]] const ssize_t ignored = ::write(errorPipe, &error, sizeof error);
        ::_exit(127);
    }
};

/// The errno the child reported before its program started, or 0 once the program runs (the
/// report pipe closes on exec).
int launchError(const Descriptor& reportEnd) {
    int error = 0;
    ssize_t count = 0;
    do {
        count = ::read(reportEnd.get(), &error, sizeof error);
    } while (count < 0 && errno == EINTR);
    return count == static_cast<ssize_t>(sizeof error) ? error : 0;
}

/// Keeps only the last `limit` bytes, cut at a character boundary. Trims only once the text is
/// twice as long, so that a steady stream costs no more than one copy per `limit` bytes.
void keepTail(std::string& bytes, std::optional<std::size_t> limit, bool final) {
    if (!limit || bytes.size() <= (final ? *limit : 2 * *limit))
        return;
    std::size_t cut = bytes.size() - *limit;
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80)
        ++cut;
    bytes.erase(0, cut);
}

/// Reads what is available. False at end of file or on an error (the pipe is then done).
bool readSome(const Descriptor& fd, std::string& into, std::vector<char>& chunk,
              std::optional<std::size_t> limit) {
    const ssize_t count = ::read(fd.get(), chunk.data(), chunk.size());
    if (count > 0) {
        into.append(chunk.data(), static_cast<std::size_t>(count));
        keepTail(into, limit, false);
        return true;
    }
    return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
}

/// After the child has ended: whatever is in the pipe now (stops at a short read, so that a
/// grandchild still writing cannot keep us here).
void drain(Descriptor& fd, std::string& into, std::vector<char>& chunk, std::optional<std::size_t> limit) {
    while (fd.isOpen()) {
        const std::size_t before = into.size();
        if (!readSome(fd, into, chunk, limit) || into.size() - before < chunk.size())
            fd.reset();
    }
    keepTail(into, limit, true);
}

std::vector<char*> pointersTo(std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    pointers.reserve(texts.size() + 1);
    for (auto& text : texts)
        pointers.push_back(text.data());
    pointers.push_back(nullptr);
    return pointers;
}

/// Starts the child with its standard streams on the given descriptors.
pid_t spawn(const Launch& launch, const fs::path& executable, int stdinFd, int stdoutFd, int stderrFd) {
    std::vector<std::string> argumentTexts = {executable.string()};
    argumentTexts.insert(argumentTexts.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<std::string> environment = launch.environment;
    std::vector<char*> argv = pointersTo(argumentTexts);
    std::vector<char*> envp = pointersTo(environment);
    Pipe report = makePipe(executable.string());
    const ChildSetup setup{.stdinFd = stdinFd,
                           .stdoutFd = stdoutFd,
                           .stderrFd = stderrFd,
                           .directory = launch.currentDirectory ? launch.currentDirectory->c_str() : nullptr,
                           .executable = executable.c_str(),
                           .argv = argv.data(),
                           .envp = envp.data(),
                           .errorPipe = report.writeEnd.get(),
                           .parent = ::getpid()};

    const pid_t pid = ::fork();
    if (pid < 0)
        return -errno;
    if (pid == 0)
        setup.exec();
    // Both sides set the group, so that it exists before either relies on it.
    ::setpgid(pid, pid);
    report.writeEnd.reset();
    if (const int error = launchError(report.readEnd)) {
        reapNow(pid);
        return -error;
    }
    return pid;
}

/// A relative address is taken from our folder, never from the child's new working folder.
fs::path absoluteExecutable(const fs::path& executable) {
    if (!executable.is_relative())
        return executable;
    std::error_code ignored;
    fs::path absolute = fs::absolute(executable, ignored);
    return ignored ? executable : absolute;
}

[[noreturn]] void failToStart(const Launch& launch, const std::string& program, int error) {
    std::string what = "No se pudo iniciar «" + program + "»";
    if (launch.currentDirectory)
        what += " en la carpeta «" + launch.currentDirectory->string() + "»";
    failWith(error, what);
}

/// The child's three standard streams: the pipes (or the null device) it gets, and our ends.
struct Streams {
    Pipe out;
    Pipe err;
    Pipe in;
    Descriptor nullInput;
    Descriptor nullOutput;

    Streams(const Launch& launch, const std::string& program) : out(makePipe(program)) {
        if (launch.discardStderr)
            nullOutput = openNullDevice(O_WRONLY);
        else
            err = makePipe(program);
        if (launch.stdinText)
            in = makePipe(program);
        else
            nullInput = openNullDevice(O_RDONLY);
    }

    int childInput() const { return in.readEnd.isOpen() ? in.readEnd.get() : nullInput.get(); }
    int childOutput() const { return out.writeEnd.get(); }
    int childError() const { return err.writeEnd.isOpen() ? err.writeEnd.get() : nullOutput.get(); }

    /// Once the child holds its ends, ours of them go, so that our reads see end of file when it
    /// is done with them.
    void keepOnlyOurEnds(bool inputIsEmpty) {
        out.writeEnd.reset();
        err.writeEnd.reset();
        in.readEnd.reset();
        nullInput.reset();
        nullOutput.reset();
        makeNonBlocking(out.readEnd);
        if (err.readEnd.isOpen())
            makeNonBlocking(err.readEnd);
        if (inputIsEmpty)
            in.writeEnd.reset(); // the child reads end of file at once
        else if (in.writeEnd.isOpen())
            makeNonBlocking(in.writeEnd);
    }
};

/// A pipe that becomes readable when the stop is requested, so that the wait for the child
/// wakes at that moment instead of looking for the stop now and then.
class StopWake {
public:
    StopWake(const std::stop_token& stop, const std::string& program)
        : pipe_(makePipe(program)), callback_(stop, Ring{pipe_.writeEnd.get()}) {}

    int descriptor() const { return pipe_.readEnd.get(); }

private:
    struct Ring {
        int fd;
        // One byte, once: the pipe cannot be full, and the wait only needs it readable.
        void operator()() const noexcept { [[maybe_unused]] const ssize_t ignored = ::write(fd, "!", 1); }
    };

    Pipe pipe_;
    std::stop_callback<Ring> callback_;
};

/// Feeds the child's input and collects both its outputs in one loop, so that a child that
/// writes a lot before it reads its input finds its output pipes drained while we feed it.
class Exchange {
public:
    Exchange(const Launch& launch, Streams& streams, const std::string& program)
        : launch_(launch), streams_(streams), program_(program), chunk_(chunkSize) {
        if (launch.stdinText)
            input_ = *launch.stdinText;
    }

    /// Sleeps until a stream is ready, `wakers` are readable or `wait` has passed (none: no
    /// limit), then moves what is ready.
    void step(std::optional<std::chrono::milliseconds> wait, std::initializer_list<int> wakers) {
        std::array<pollfd, 5> fds{};
        nfds_t count = 0;
        const auto watch = [&](const Descriptor& fd, short events) {
            if (!fd.isOpen())
                return -1;
            fds.at(count) = {fd.get(), events, 0};
            return static_cast<int>(count++);
        };
        const int outIndex = watch(streams_.out.readEnd, POLLIN);
        const int errIndex = watch(streams_.err.readEnd, POLLIN);
        const int inIndex = watch(streams_.in.writeEnd, POLLOUT);
        for (const int fd : wakers)
            if (fd >= 0)
                fds.at(count++) = {fd, POLLIN, 0};

        // A far deadline (up to 10^9 seconds) is more milliseconds than poll takes: it wakes early.
        const int timeout =
            wait ? static_cast<int>(std::min<std::chrono::milliseconds::rep>(wait->count(), INT_MAX)) : -1;
        const int ready = ::poll(fds.data(), count, timeout);
        if (ready < 0 && errno != EINTR)
            failWith(errno, "No se pudo leer la salida de «" + program_ + "»");
        if (ready <= 0)
            return;
        const auto has = [&](int index, short events) {
            return index >= 0 && (fds.at(static_cast<size_t>(index)).revents & events);
        };
        if (has(outIndex, POLLIN | POLLHUP | POLLERR))
            collect(streams_.out.readEnd, collected_.stdoutBytes);
        if (has(errIndex, POLLIN | POLLHUP | POLLERR))
            collect(streams_.err.readEnd, collected_.stderrBytes);
        if (has(inIndex, POLLOUT | POLLHUP | POLLERR))
            feed();
    }

    /// The child has ended: what is left in both pipes, and its status.
    Outcome ended(int32_t status) {
        drain(streams_.out.readEnd, collected_.stdoutBytes, chunk_, launch_.keptOutputBytes);
        drain(streams_.err.readEnd, collected_.stderrBytes, chunk_, launch_.keptOutputBytes);
        collected_.status = status;
        return std::move(collected_);
    }

    Outcome stopped(int32_t status) {
        collected_.stopped = true;
        collected_.status = status;
        return std::move(collected_);
    }

    Outcome timedOut() {
        collected_.timedOut = true;
        return std::move(collected_);
    }

private:
    void collect(Descriptor& fd, std::string& into) {
        if (!readSome(fd, into, chunk_, launch_.keptOutputBytes))
            fd.reset();
    }

    void feed() {
        Descriptor& fd = streams_.in.writeEnd;
        const ssize_t written =
            writeWithoutSigpipe(fd.get(), input_.data(), std::min(input_.size(), chunkSize));
        if (written > 0)
            input_.remove_prefix(static_cast<std::size_t>(written));
        // Any error but "try again" means the child takes no more input (EPIPE: it closed its
        // end); what it does with that is its own business.
        const bool retry = written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
        if (input_.empty() || (written < 0 && !retry))
            fd.reset();
    }

    const Launch& launch_;
    Streams& streams_;
    const std::string& program_;
    std::string_view input_;
    std::vector<char> chunk_;
    Outcome collected_;
};

/// How long the next wait may sleep: up to the deadline, and only a while when no notice of
/// the child's end would wake it; none means until something happens.
std::optional<std::chrono::milliseconds> nextWait(const Launch& launch, bool exitIsNoticed) {
    std::optional<std::chrono::milliseconds> wait;
    if (!exitIsNoticed)
        wait = unnoticedExitInterval;
    if (launch.deadline) {
        const auto left =
            std::max(std::chrono::ceil<std::chrono::milliseconds>(*launch.deadline - Clock::now()),
                     std::chrono::milliseconds(0));
        wait = wait ? std::min(*wait, left) : left;
    }
    return wait;
}

} // namespace

Outcome run(const Launch& launch) {
    const std::string program = launch.executable.string();
    Streams streams(launch, program);
    const pid_t pid = spawn(launch, absoluteExecutable(launch.executable), streams.childInput(),
                            streams.childOutput(), streams.childError());
    if (pid < 0)
        failToStart(launch, program, -pid);
    Child child(pid);
    streams.keepOnlyOurEnds(launch.stdinText && launch.stdinText->empty());

    const StopWake stopWake(launch.stop, program);
    Exchange exchange(launch, streams, program);
    while (true) {
        exchange.step(nextWait(launch, child.exitNotice().isOpen()),
                      {child.exitNotice().get(), stopWake.descriptor()});
        if (const auto status = child.poll())
            return exchange.ended(*status);
        if (launch.stop.stop_requested())
            return exchange.stopped(child.end());
        if (launch.deadline && Clock::now() >= *launch.deadline)
            return exchange.timedOut(); // `child` ends its group and reaps it in the background
    }
}

void killAll() noexcept {
    LiveGroups::shared().signalAll(SIGKILL);
}

void signalAll(int signal) noexcept {
    LiveGroups::shared().signalAll(signal);
}

std::vector<std::string> currentEnvironment() {
    std::vector<std::string> variables;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable)
        variables.emplace_back(*variable);
    return variables;
}

} // namespace TalvoKit::ChildProcess
