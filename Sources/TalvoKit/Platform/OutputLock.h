#pragma once

#include "TalvoKit/Platform/ExitCleanup.h"

#include <filesystem>
#include <memory>

namespace TalvoKit {

/// One writer per output: an advisory lock (flock) on a hidden file beside the output, taken
/// without waiting and held while the object lives. A second writer of the same output, in this
/// process or another, does not get it. The lock file is removed on release; one that a killed
/// process left behind is harmless, since the kernel released its lock with the process. On a
/// file system without locks (some network mounts) every writer holds it: refusing all work there
/// would be worse than the race it guards against.
class OutputLock {
public:
    /// Tries to take the lock. Throws `std::filesystem::filesystem_error` when the lock file
    /// cannot be created; a lock held by another writer is not an error (see `held`).
    explicit OutputLock(const std::filesystem::path& output);
    ~OutputLock();
    OutputLock(const OutputLock&) = delete;
    OutputLock& operator=(const OutputLock&) = delete;

    /// Whether this object holds the lock; false when another writer holds it.
    bool held() const { return fd_ >= 0; }

private:
    std::filesystem::path path_;
    int fd_ = -1;
    std::unique_ptr<ExitCleanup> listed_;
};

} // namespace TalvoKit
