#pragma once

#include "TalvoKit/Platform/Files.h"

#include <filesystem>
#include <string_view>
#include <system_error>

namespace TalvoKit::Testing {

/// A fresh folder for one test, removed with everything in it when the test ends.
class TemporaryFolder {
public:
    TemporaryFolder() : path_(Files::temporaryDirectory() / ("talvokit-test-" + Files::newUUID())) {
        std::filesystem::create_directories(path_);
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(std::string_view name) const { return path_ / name; }

    /// Writes a file inside the folder and returns its path.
    std::filesystem::path write(std::string_view name, std::string_view content) const {
        Files::write(path_ / name, content);
        return path_ / name;
    }

private:
    std::filesystem::path path_;
};

} // namespace TalvoKit::Testing
