#pragma once

#include "TalvoKit/Platform/ExitCleanup.h"

#include <filesystem>
#include <functional>
#include <thread>

namespace TalvoKit {

/// An output file while it is being written, so that its name only ever holds the earlier file
/// or the whole new one (the way git and SQLite replace files). The writer writes `path()`: a
/// hidden file with a unique name in the output's own folder, so that the final rename stays on
/// one file system, and with the output's extension, so that a program that picks the format by
/// the name picks the right one. `commit()` flushes it to the disk and renames it over the output
/// in one step; a symbolic link planted at the output name is replaced, never followed.
///
/// Dropped without a commit (a failure, a cancellation), the object removes the hidden file. It
/// is listed for `ExitCleanup` meanwhile, so that a process that must exit at once (a second
/// interrupt) removes it with `ExitCleanup::removeAll()`; one left by SIGKILL is removed by
/// `removeLeftovers`.
class StagedOutput {
public:
    /// Creates the hidden file, empty. Throws `std::filesystem::filesystem_error` when it cannot.
    explicit StagedOutput(std::filesystem::path output);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    /// The hidden file to write.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& output() const { return output_; }

    /// Runs `writer` on `path()` while a thread of its own flushes to the disk what has been
    /// written so far, and goes on flushing until the commit (while the result is verified), so
    /// that `commit()` finds little left to wait for: the flush of a large video overlaps its
    /// writing instead of following it.
    void write(const std::function<void(const std::filesystem::path&)>& writer);

    /// Flushes the hidden file to the disk and renames it over the output, then flushes the
    /// folder so that the new name survives a power loss. Throws
    /// `std::filesystem::filesystem_error` and leaves the output untouched when either fails.
    void commit();

    /// Removes the hidden files that earlier runs for `output` left behind when they were killed
    /// outright. Only for the holder of the output's `OutputLock`: nobody else writes them then.
    static void removeLeftovers(const std::filesystem::path& output);

private:
    void stopFlushing();

    std::filesystem::path output_;
    std::filesystem::path path_;
    ExitCleanup listed_;
    bool committed_ = false;
    std::jthread flusher_;
};

} // namespace TalvoKit
