#include "TalvoKit/Platform/StagedOutput.h"

#include "TalvoKit/Platform/Files.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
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

/// Until `stop`, flushes the file's written pages to the disk every tenth of a second.
void flushAhead(const fs::path& path, const std::stop_token& stop) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return; // the final flush of commit() still covers everything
    std::mutex mutex;
    std::condition_variable_any tick;
    std::unique_lock lock(mutex);
    while (!stop.stop_requested()) {
        ::fsync(fd);
        tick.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
    }
    ::close(fd);
}

} // namespace

StagedOutput::StagedOutput(fs::path output)
    : output_(std::move(output)), path_(createEmpty(stagingPath(output_, Files::newUUID()))), listed_(path_) {
}

StagedOutput::~StagedOutput() {
    stopFlushing();
    if (committed_)
        return;
    std::error_code ignored;
    fs::remove(path_, ignored);
}

void StagedOutput::write(const std::function<void(const fs::path&)>& writer) {
    flusher_ = std::jthread([this](const std::stop_token& stop) { flushAhead(path_, stop); });
    writer(path_);
}

void StagedOutput::stopFlushing() {
    if (flusher_.joinable()) {
        flusher_.request_stop();
        flusher_.join();
    }
}

void StagedOutput::commit() {
    stopFlushing();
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
