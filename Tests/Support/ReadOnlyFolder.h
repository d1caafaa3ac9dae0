#pragma once

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/mount.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace TalvoKit::Testing {

/// A folder whose files stay readable while nothing can be written in it any more, not even by
/// root: a small tmpfs remounted read-only (or, for another user, a folder without write
/// permission). Files are put in first, then `makeReadOnly`.
class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(std::filesystem::path path) : path_(std::move(path)) {
        std::filesystem::create_directories(path_);
        if (geteuid() != 0)
            return;
        mounted_ = ::mount("tmpfs", path_.c_str(), "tmpfs", 0, "size=64k") == 0;
        if (!mounted_)
            // NOLINTNEXTLINE(concurrency-mt-unsafe): a test makes its folders on one thread
            reason_ = std::string("cannot mount a tmpfs here: ") + std::strerror(errno);
    }
    ~ReadOnlyFolder() {
        if (mounted_)
            ::umount2(path_.c_str(), MNT_DETACH);
        else
            ::chmod(path_.c_str(), 0755);
    }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    /// Why the folder cannot be made read-only here; empty when it can.
    const std::string& reason() const { return reason_; }

    void makeReadOnly() const {
        const int failed = mounted_
                               ? ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr)
                               : ::chmod(path_.c_str(), 0555);
        if (failed != 0)
            throw std::system_error(errno, std::generic_category(),
                                    "making " + path_.string() + " read-only");
    }

private:
    std::filesystem::path path_;
    bool mounted_ = false;
    std::string reason_;
};

} // namespace TalvoKit::Testing
