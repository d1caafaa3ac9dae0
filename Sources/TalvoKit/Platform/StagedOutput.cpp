#include "TalvoKit/Platform/StagedOutput.h"

#include "TalvoKit/Platform/Files.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

constexpr std::string_view marker = ".doraviva-";
constexpr std::size_t uuidLength = 36;

/// The hidden name of a staged file of `output` whose unique part is `id` (36 characters).
fs::path stagingPath(const fs::path& output, std::string_view id) {
    return Files::hiddenSibling(output, std::string(marker) + std::string(id) + output.extension().string());
}

/// Creates the file, failing when the name is taken: the unique name is ours alone.
fs::path createEmpty(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        throw fs::filesystem_error("cannot create", path, std::error_code(errno, std::generic_category()));
    ::close(fd);
    return path;
}

} // namespace

StagedOutput::StagedOutput(fs::path output)
    : output_(std::move(output)), path_(createEmpty(stagingPath(output_, Files::newUUID()))), listed_(path_) {
}

StagedOutput::~StagedOutput() {
    if (committed_)
        return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

void StagedOutput::commit() {
    Files::flushToDisk(path_);
    fs::rename(path_, output_);
    committed_ = true;
    try {
        Files::flushToDisk(output_.parent_path().empty() ? fs::path(".") : output_.parent_path());
    } catch (const fs::filesystem_error&) {
        // The rename is done and the content is on the disk; some file systems (FUSE, network
        // mounts) cannot flush a folder, which costs at most the new name after a power loss.
    }
}

void StagedOutput::removeLeftovers(const fs::path& output) {
    // A name of the staged shape: same length, same name before the unique part, same extension.
    const std::string extension = output.extension().string();
    const std::string pattern = stagingPath(output, std::string(uuidLength, '?')).filename().string();
    const std::string prefix = pattern.substr(0, pattern.size() - uuidLength - extension.size());
    const fs::path folder = output.parent_path().empty() ? fs::path(".") : output.parent_path();
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.size() == pattern.size() && name.starts_with(prefix) && name.ends_with(extension)) {
            std::error_code ignored;
            fs::remove(entry->path(), ignored);
        }
    }
}

} // namespace TalvoKit
