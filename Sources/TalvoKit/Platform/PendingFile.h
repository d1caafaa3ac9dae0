#pragma once

#include <filesystem>

namespace TalvoKit {

/// A file this process made and will remove itself (a staged output, an output's lock file),
/// listed for as long as the object lives. Its owner removes the file on every ordinary way out;
/// the list is for the way out that skips the owners: a process about to die of a signal calls
/// `removeAll()`, from the thread that waits for signals or from a signal handler itself, and
/// every listed file is gone before the process is. A process killed with SIGKILL leaves them;
/// the next run for the same output removes them (`StagedOutput::removeLeftovers`).
class PendingFile {
public:
    /// Lists `path`. A path longer than the system's limit, or more than a few dozen at once,
    /// stays unlisted: its owner still removes it.
    explicit PendingFile(const std::filesystem::path& path);
    /// Takes the file off the list; it does not remove it.
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    /// Removes every listed file at once. Async-signal-safe: no allocation, no lock, only
    /// atomic operations and unlink(2). The files stay listed, so calling it again is harmless.
    static void removeAll() noexcept;

private:
    int slot_ = -1;
};

} // namespace TalvoKit
