#include "TalvoKit/Platform/Files.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <uuid/uuid.h>

namespace TalvoKit::Files {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& path, int error) {
    throw fs::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

/// Owns a file descriptor so that every way out closes it.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    int release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

void writeAll(int fd, std::string_view bytes, const fs::path& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
}

void writeInto(const fs::path& path, std::string_view bytes, int flags) {
    Descriptor file(::open(path.c_str(), flags | O_CLOEXEC, 0644));
    if (file.get() < 0)
        fail("cannot open for writing", path, errno);
    writeAll(file.get(), bytes, path);
    if (::close(file.release()) != 0)
        fail("cannot write", path, errno);
}

} // namespace

std::string readAll(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        fail("cannot open", path, errno);
    std::string content;
    std::array<char, 1 << 16> chunk{};
    while (true) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", path, errno);
        }
        if (count == 0)
            return content;
        content.append(chunk.data(), static_cast<size_t>(count));
    }
}

void write(const fs::path& path, std::string_view bytes) {
    writeInto(path, bytes, O_WRONLY | O_CREAT | O_TRUNC);
}

void writeAtomically(const fs::path& path, std::string_view bytes) {
    fs::path temporary = path;
    temporary += ".";
    temporary += newUUID();
    temporary += ".tmp";
    try {
        writeInto(temporary, bytes, O_WRONLY | O_CREAT | O_EXCL);
        fs::rename(temporary, path);
    } catch (...) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw;
    }
}

fs::path hiddenSibling(const fs::path& path, std::string_view suffix) {
    constexpr std::size_t nameLimit = 255;
    std::string name = path.filename().string();
    const std::size_t room = nameLimit - 1 - std::min(suffix.size(), nameLimit - 1);
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U)
            --cut; // never inside a UTF-8 sequence
        name.resize(cut);
    }
    return path.parent_path() / ("." + name + std::string(suffix));
}

void flushToDisk(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (file.get() < 0)
        fail("cannot open", path, errno);
    if (::fsync(file.get()) != 0)
        fail("cannot flush to disk", path, errno);
}

fs::path temporaryDirectory() {
    return fs::temp_directory_path();
}

fs::path homeDirectory() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, copied out before another call
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        return entry->pw_dir;
    return "/";
}

bool isExecutableFile(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::uintmax_t> sizeOf(const fs::path& path) {
    std::error_code error;
    const auto size = fs::file_size(path, error);
    if (error)
        return std::nullopt;
    return size;
}

std::string newUUID() {
    uuid_t uuid;
    uuid_generate_random(uuid);
    std::array<char, 37> text{};
    uuid_unparse_upper(uuid, text.data());
    return text.data();
}

} // namespace TalvoKit::Files
