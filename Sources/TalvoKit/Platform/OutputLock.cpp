#include "TalvoKit/Platform/OutputLock.h"

#include "TalvoKit/Platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

bool sameInode(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

/// A file system that has no locks at all (some network mounts) is no reason to refuse the work:
/// there the lock file is kept without a lock, and only the name guards the output.
bool cannotLockHere(int error) {
    return error == ENOLCK || error == EOPNOTSUPP || error == ENOSYS || error == EINVAL;
}

} // namespace

OutputLock::OutputLock(const fs::path& output) : path_(Files::hiddenSibling(output, ".doraviva-lock")) {
    // A holder removes the file as it lets go, so the file locked here may already be gone from
    // the folder: then the lock guards nothing and the next file is tried. A file system whose
    // inode numbers never agree would send that round for ever, so the last try keeps its lock.
    constexpr int tries = 8;
    for (int attempt = 1;; ++attempt) {
        const int fd = ::open(path_.c_str(), O_RDONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0)
            throw fs::filesystem_error("cannot create the lock file", path_,
                                       std::error_code(errno, std::generic_category()));
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 && !cannotLockHere(errno)) {
            const int error = errno;
            ::close(fd);
            if (error == EWOULDBLOCK)
                return;
            throw fs::filesystem_error("cannot lock", path_, std::error_code(error, std::generic_category()));
        }
        struct stat opened {};
        struct stat named {};
        const bool current =
            ::fstat(fd, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && sameInode(opened, named);
        if (current || attempt == tries) {
            fd_ = fd;
            listed_ = std::make_unique<ExitCleanup>(path_);
            return;
        }
        ::close(fd);
    }
}

OutputLock::~OutputLock() {
    if (fd_ < 0)
        return;
    // Removed while still locked, so that nobody takes a lock on a file that is about to go.
    ::unlink(path_.c_str());
    listed_.reset();
    ::close(fd_);
}

} // namespace TalvoKit
