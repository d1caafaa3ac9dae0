#pragma once

#include "TalvoKit/Platform/ExitCleanup.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace TalvoKit {

/// A new folder in the system's temporary folder, named `prefix` + a fresh UUID, that is
/// deleted with everything in it when the object goes away, on every way out of its scope (and
/// by `ExitCleanup::removeAll` when the program cannot wait for that).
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

private:
    std::filesystem::path path_;
    ExitCleanup cleanup_;
};

} // namespace TalvoKit
