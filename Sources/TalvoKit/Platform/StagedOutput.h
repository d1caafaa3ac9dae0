#pragma once

#include "TalvoKit/Platform/ExitCleanup.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <thread>

namespace TalvoKit {

/// An output file while it is being written, so that its name only ever holds the earlier file
/// or the whole new one (the way git and SQLite replace files), and no other account can steer
/// the write. The staged file lives in a private folder (mode 0700, made with `mkdtemp`) beside
/// the output, so that the final rename stays on one file system, under the output's own name,
/// so that a program that picks the format by the name picks the right one. The folder is held
/// open from its creation and `path()` reaches the file through that descriptor, never through
/// the folder's name: another account that can write to the output's folder may rename the
/// private folder or put a link at its name, and still neither the write, the read-back nor the
/// rename follows it. Every open of the staged file refuses a link.
///
/// Dropped without a commit (a failure, a cancellation), the object removes the staged file and
/// its folder. The folder is listed for `ExitCleanup` meanwhile, so that a process that must exit
/// at once (a second interrupt) removes it with `ExitCleanup::removeAll()`; one left by SIGKILL
/// is removed by `removeLeftovers`.
class StagedOutput {
public:
    struct Options {
        /// The file whose permission bits the output takes, never more than a new file gets
        /// under the umask; none for a new file's.
        std::optional<std::filesystem::path> permissionsOf;
        /// Whether an existing file at the output's name may be replaced. Without it the commit
        /// refuses, naming the output, a file that is there by then.
        bool replace = false;
    };
    /// Checks the staged file before it is renamed into place; throws to refuse it.
    using Verifier = std::function<void(const std::filesystem::path&)>;

    /// Creates the private folder and the staged file in it, empty. Throws `Error` naming the
    /// output, in Spanish, when it cannot.
    StagedOutput(std::filesystem::path output, Options options);
    ~StagedOutput();
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;

    /// The staged file to write, reached through the private folder's descriptor.
    const std::filesystem::path& path() const { return path_; }
    const std::filesystem::path& output() const { return output_; }
    /// `text` with every mention of `path()` replaced by the output's name: what a program says
    /// about the staged file is said of the user's file.
    std::string speakingOfOutput(std::string text) const;

    /// Runs `writer` on `path()` while a thread of its own flushes to the disk what has been
    /// written so far, and goes on flushing until the commit, so that `commit()` finds little
    /// left to wait for: the flush of a large video overlaps its writing instead of following
    /// it. The commit ends the flushing before it verifies: on a FAT disk mounted with fusefat a
    /// program reading the file while an fsync is in flight was seen to read zeros.
    void write(const std::function<void(const std::filesystem::path&)>& writer);

    /// Runs `verify` on the staged file, gives it the source's permission bits and, when it
    /// replaces a file, that file's group and extended attributes where it can, flushes it to
    /// the disk and renames it over the output in one step, then flushes the folder so that the
    /// new name survives a power loss. A link at the output's name is replaced, never followed.
    /// Throws (`Error` in Spanish, naming the output) and leaves the output untouched when any
    /// step before the rename fails.
    void commit(const Verifier& verify = {});

    /// Removes the private folders that earlier runs for `output` left behind when they were
    /// killed outright. Only for the holder of the output's `OutputLock`: nobody else writes
    /// them then.
    static void removeLeftovers(const std::filesystem::path& output);

private:
    void stopFlushing();
    void removeStaged() noexcept;

    std::filesystem::path output_;
    Options options_;
    int parentFd_ = -1;
    std::filesystem::path folderName_;
    int folderFd_ = -1;
    int fileFd_ = -1;
    std::filesystem::path path_;
    std::optional<ExitCleanup> listed_;
    bool committed_ = false;
    std::jthread flusher_;
};

} // namespace TalvoKit
