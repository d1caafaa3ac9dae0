#pragma once

#include "TalvoKit/Platform/ExitCleanup.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace TalvoKit {

/// A new private folder (mode 0700, made with `mkdtemp`) in the system's temporary folder, named
/// `prefix` + our process id + "-" + six random characters, that is deleted with everything in it
/// when the object goes away, on every way out of its scope (and by `ExitCleanup::removeAll` when
/// the program cannot wait for that). The first folder a process makes also removes the folders
/// of any prefix that processes now gone (killed outright, so they could not) left behind.
class ScratchFolder {
public:
    /// Throws `std::filesystem::filesystem_error` when the folder cannot be created.
    explicit ScratchFolder(std::string_view prefix);
    /// Reports a failure to create the folder in `error` instead.
    ScratchFolder(std::string_view prefix, std::error_code& error);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    /// Removes, in `folder`, our folders named `prefix` + a process id + "-" + six characters
    /// whose process is gone.
    static void removeAbandoned(const std::filesystem::path& folder, std::string_view prefix);

private:
    std::filesystem::path path_;
    ExitCleanup cleanup_;
};

} // namespace TalvoKit
