#pragma once

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"

#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

namespace TalvoKit::Testing {

/// A folder on a FAT file system, which folds letter case: a small image formatted by
/// mkfs.vfat and mounted with fusefat (or the kernel's vfat over a loop device). Either needs
/// root and the packages of scripts/install-deps; without them `unavailable()` says why, for
/// the test to skip with that reason. Unmounted and deleted when the object goes.
class CaseFoldingFolder {
public:
    CaseFoldingFolder()
        : root_(Files::temporaryDirectory() / ("fat-" + Files::newUUID())), image_(root_ / "fat.img"),
          mountPoint_(root_ / "mount") {
        std::filesystem::create_directories(mountPoint_);
        if (::geteuid() != 0) {
            reason_ = "mounting a FAT image needs root";
            return;
        }
        const auto mkfs = Shell::which("mkfs.vfat");
        if (!mkfs) {
            reason_ = "mkfs.vfat is not installed (dosfstools)";
            return;
        }
        if (!Shell::run("/usr/bin/truncate", {"-s", "32M", image_.string()}).ok() ||
            !Shell::run(*mkfs, {image_.string()}).ok()) {
            reason_ = "cannot make a FAT image";
            return;
        }
        if (const auto fusefat = Shell::which("fusefat");
            fusefat && Shell::run(*fusefat, {"-o", "rw+", image_.string(), mountPoint_.string()}).ok()) {
            mounted_ = true;
            return;
        }
        if (Shell::run("/bin/mount", {"-o", "loop", image_.string(), mountPoint_.string()}).ok()) {
            mounted_ = true;
            return;
        }
        reason_ = "neither fusefat nor a loop mount of vfat works here";
    }
    ~CaseFoldingFolder() {
        if (mounted_)
            Shell::run("/bin/umount", {mountPoint_.string()});
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    CaseFoldingFolder(const CaseFoldingFolder&) = delete;
    CaseFoldingFolder& operator=(const CaseFoldingFolder&) = delete;

    /// Why there is no such folder here; none when there is.
    const std::optional<std::string>& unavailable() const { return reason_; }
    const std::filesystem::path& path() const { return mountPoint_; }

private:
    std::filesystem::path root_;
    std::filesystem::path image_;
    std::filesystem::path mountPoint_;
    bool mounted_ = false;
    std::optional<std::string> reason_;
};

} // namespace TalvoKit::Testing
