#include "TalvoKit/Platform/StagedOutput.h"

#include "TalvoKit/Platform/FileFailure.h"
#include "TalvoKit/Platform/Files.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#ifdef __linux__
#include <sys/xattr.h>
#endif

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

/// `mkdtemp`'s pattern: what it replaces with random characters.
constexpr std::string_view randomPart = "XXXXXX";

fs::path folderOf(const fs::path& output) {
    return output.parent_path().empty() ? fs::path(".") : output.parent_path();
}

/// The hidden name of the private folder of a staged `output`, random part still to fill.
fs::path stagingFolderPattern(const fs::path& output) {
    return Files::hiddenSibling(output, ".doraviva-" + std::string(randomPart));
}

bool sameObject(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// How a program we start reaches a file inside the folder open as `folderFd`: through the
/// descriptor itself, so that renaming the folder or putting a link at its name changes nothing.
/// Where the system has no such path (or hides our descriptors), the folder's name, which only a
/// hostile account that can write beside the output could misuse.
fs::path reachThroughDescriptor(int folderFd, const fs::path& named, const fs::path& name) {
    const fs::path viaDescriptor =
        fs::path("/proc") / std::to_string(::getpid()) / "fd" / std::to_string(folderFd);
    struct stat opened {};
    struct stat reached {};
    if (::fstat(folderFd, &opened) == 0 && ::stat(viaDescriptor.c_str(), &reached) == 0 &&
        sameObject(opened, reached))
        return viaDescriptor / name;
    return named / name;
}

/// Until `stop`, flushes the file's written pages to the disk every tenth of a second.
void flushAhead(int fd, const std::stop_token& stop) {
    std::mutex mutex;
    std::condition_variable_any tick;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        ::fsync(fd);
        tick.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
}

/// Copies the extended attributes of the file open as `from` to the one open as `to`, where the
/// system and the file systems allow; the "system." ones (access lists) are left out, since the
/// permission bits follow the source, not the file replaced.
void copyExtendedAttributes([[maybe_unused]] int from, [[maybe_unused]] int to) {
#ifdef __linux__
    const ssize_t size = ::flistxattr(from, nullptr, 0);
    if (size <= 0)
        return;
    std::vector<char> names(static_cast<std::size_t>(size));
    const ssize_t listed = ::flistxattr(from, names.data(), names.size());
    if (listed <= 0)
        return;
    for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
        const std::string name(&names[at]);
        at += name.size() + 1;
        if (name.starts_with("system."))
            continue;
        const ssize_t length = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (length < 0)
            continue;
        std::vector<char> value(static_cast<std::size_t>(length));
        if (::fgetxattr(from, name.c_str(), value.data(), value.size()) == length)
            ::fsetxattr(to, name.c_str(), value.data(), value.size(), 0);
    }
#endif
}

/// Renames the staged file over `name` in the output's folder; without `replace`, only when no
/// entry has that name, atomically where the system can tell.
int renameInto(int folderFd, const std::string& staged, int parentFd, const std::string& name, bool replace) {
    if (replace)
        return ::renameat(folderFd, staged.c_str(), parentFd, name.c_str());
#ifdef RENAME_NOREPLACE
    if (::renameat2(folderFd, staged.c_str(), parentFd, name.c_str(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // A hard link fails when the name is taken; the staged name then goes.
    if (::linkat(folderFd, staged.c_str(), parentFd, name.c_str(), 0) == 0) {
        ::unlinkat(folderFd, staged.c_str(), 0);
        return 0;
    }
    if (errno == EEXIST)
        return -1;
    // No links here either (some FUSE and network mounts): look, then rename.
    struct stat existing {};
    if (::fstatat(parentFd, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::renameat(folderFd, staged.c_str(), parentFd, name.c_str());
}

std::string replacedAll(std::string text, const std::string& from, const std::string& to) {
    if (from.empty())
        return text;
    for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

StagedOutput::StagedOutput(fs::path output, Options options)
    : output_(std::move(output)), options_(std::move(options)) {
    const auto failed = [this](int error) {
        removeStaged();
        FileFailure::raise(error, output_, FileFailure::Access::writing);
    };
    parentFd_ = ::open(folderOf(output_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd_ < 0)
        failed(errno);
    std::string pattern = stagingFolderPattern(output_).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        failed(errno);
    const fs::path named = pattern;
    folderName_ = named.filename();
    listed_.emplace(named);
    // Opened without following a link, and checked to be the folder mkdtemp made for us.
    folderFd_ = ::openat(parentFd_, folderName_.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd_ < 0)
        failed(errno);
    struct stat folder {};
    if (::fstat(folderFd_, &folder) != 0 || folder.st_uid != ::geteuid() || (folder.st_mode & 077) != 0)
        failed(EACCES);
    const fs::path name = output_.filename();
    fileFd_ = ::openat(folderFd_, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fileFd_ < 0)
        failed(errno);
    path_ = reachThroughDescriptor(folderFd_, named, name);
}

StagedOutput::~StagedOutput() {
    stopFlushing();
    removeStaged();
}

void StagedOutput::removeStaged() noexcept {
    if (fileFd_ >= 0)
        ::close(fileFd_);
    if (folderFd_ >= 0) {
        if (!committed_)
            ::unlinkat(folderFd_, output_.filename().c_str(), 0);
        ::close(folderFd_);
    }
    // By name, as a folder only: a link put at the name is not a folder and stays.
    if (parentFd_ >= 0 && !folderName_.empty())
        ::unlinkat(parentFd_, folderName_.c_str(), AT_REMOVEDIR);
    if (parentFd_ >= 0)
        ::close(parentFd_);
    fileFd_ = folderFd_ = parentFd_ = -1;
    listed_.reset();
}

std::string StagedOutput::speakingOfOutput(std::string text) const {
    text = replacedAll(std::move(text), path_.string(), output_.string());
    return replacedAll(std::move(text), (folderOf(output_) / folderName_ / output_.filename()).string(),
                       output_.string());
}

void StagedOutput::write(const std::function<void(const fs::path&)>& writer) {
    flusher_ = std::jthread([fd = fileFd_](const std::stop_token& stop) { flushAhead(fd, stop); });
    writer(path_);
}

void StagedOutput::stopFlushing() {
    if (flusher_.joinable()) {
        flusher_.request_stop();
        flusher_.join();
    }
}

void StagedOutput::commit(const Verifier& verify) {
    stopFlushing();
    if (verify)
        verify(path_);
    const auto fail = [this](int error) { FileFailure::raise(error, output_, FileFailure::Access::writing); };
    struct stat staged {};
    if (::fstat(fileFd_, &staged) != 0)
        fail(errno);
    mode_t mode = staged.st_mode & 0777;
    if (options_.permissionsOf) {
        struct stat source {};
        if (::stat(options_.permissionsOf->c_str(), &source) == 0)
            mode &= source.st_mode;
    }
    const std::string name = output_.filename().string();
    struct stat existing {};
    if (::fstatat(parentFd_, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
        if (!options_.replace)
            fail(EEXIST);
        // Opened without blocking and without following a link, and used only if regular.
        const int earlier = ::openat(parentFd_, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (earlier >= 0) {
            struct stat opened {};
            if (::fstat(earlier, &opened) == 0 && S_ISREG(opened.st_mode)) {
                // A group we are not in is refused by the system; the output then keeps ours.
                if (opened.st_gid != staged.st_gid)
                    (void)::fchown(fileFd_, static_cast<uid_t>(-1), opened.st_gid);
                copyExtendedAttributes(earlier, fileFd_);
            }
            ::close(earlier);
        }
    }
    // After the change of group, which may take bits off. A file system without permission
    // bits (FAT) has nothing to set.
    if (::fchmod(fileFd_, mode) != 0 && errno != ENOSYS && errno != EOPNOTSUPP)
        fail(errno);
    if (::fsync(fileFd_) != 0)
        fail(errno);
    if (renameInto(folderFd_, name, parentFd_, name, options_.replace) != 0)
        fail(errno);
    committed_ = true;
    ::unlinkat(parentFd_, folderName_.c_str(), AT_REMOVEDIR);
    // Some file systems (FUSE, network mounts) cannot flush a folder, which costs at most the new
    // name after a power loss: the content is on the disk already.
    ::fsync(parentFd_);
}

void StagedOutput::removeLeftovers(const fs::path& output) {
    // A folder of the staged shape: same length, same name but for the random part.
    const std::string pattern = stagingFolderPattern(output).filename().string();
    const std::string prefix = pattern.substr(0, pattern.size() - randomPart.size());
    std::error_code error;
    for (fs::directory_iterator entry(folderOf(output), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        struct stat info {};
        if (name.size() != pattern.size() || !name.starts_with(prefix) ||
            ::lstat(entry->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
            info.st_uid != ::geteuid())
            continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

} // namespace TalvoKit
