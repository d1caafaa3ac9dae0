#include "TalvoKit/Platform/Files.h"

#include "TalvoKit/Platform/Error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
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
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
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

void writeInto(const fs::path& path, int flags, unsigned mode,
               const std::function<void(const PieceWriter&)>& produce) {
    Descriptor file(::open(path.c_str(), flags | O_CLOEXEC, mode));
    if (file.get() < 0)
        fail("cannot open for writing", path, errno);
    // Small pieces (a cue's time, one line) are gathered into writes of about a megabyte.
    constexpr std::size_t bufferSize = std::size_t{1} << 20;
    std::string buffer;
    produce([&](std::string_view piece) {
        if (buffer.size() + piece.size() > bufferSize) {
            writeAll(file.get(), buffer, path);
            buffer.clear();
        }
        if (piece.size() >= bufferSize)
            writeAll(file.get(), piece, path);
        else
            buffer += piece;
    });
    writeAll(file.get(), buffer, path);
    if (::close(file.release()) != 0)
        fail("cannot write", path, errno);
}

void writeInto(const fs::path& path, std::string_view bytes, int flags, unsigned mode = 0644) {
    writeInto(path, flags, mode, [&](const PieceWriter& put) { put(bytes); });
}

std::string kindOf(mode_t mode) {
    if (S_ISDIR(mode))
        return "una carpeta";
    if (S_ISFIFO(mode))
        return "una tubería (FIFO)";
    if (S_ISSOCK(mode))
        return "un socket";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "un dispositivo";
    return "algo especial";
}

/// Opens for reading without blocking, so that a FIFO with nobody writing or a device cannot
/// hold us here; the kind is then read off the descriptor, not the name, which may change.
Descriptor openForReading(const fs::path& path, struct stat& info) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (file.get() < 0) {
        const int error = errno;
        // A socket cannot be opened at all; tell it by its name's kind.
        if (error == ENXIO && ::stat(path.c_str(), &info) == 0)
            return file;
        fail("cannot open", path, error);
    }
    if (::fstat(file.get(), &info) != 0)
        fail("cannot read", path, errno);
    return file;
}

} // namespace

std::optional<std::string> specialKind(const fs::path& path) {
    struct stat info {};
    try {
        const Descriptor file = openForReading(path, info);
    } catch (const fs::filesystem_error&) {
        return std::nullopt; // missing or unreadable: the reader says so in its own words
    }
    if (S_ISREG(info.st_mode))
        return std::nullopt;
    return kindOf(info.st_mode);
}

void read(const fs::path& path, const PieceReader& take) {
    struct stat info {};
    Descriptor file = openForReading(path, info);
    if (file.get() < 0 || !S_ISREG(info.st_mode))
        throw Error("«" + path.string() + "» no es un archivo común: es " + kindOf(info.st_mode) + ".");
    // A regular file never blocks; reading goes on as usual.
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    std::array<char, 1 << 16> chunk{};
    while (true) {
        const ssize_t count = ::read(file.get(), chunk.data(), chunk.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            fail("cannot read", path, errno);
        }
        if (count == 0)
            return;
        take(std::string_view(chunk.data(), static_cast<size_t>(count)));
    }
}

std::string readAll(const fs::path& path) {
    std::string content;
    if (const auto size = sizeOf(path))
        content.reserve(static_cast<std::size_t>(*size));
    read(path, [&](std::string_view piece) { content += piece; });
    return content;
}

void readLines(const fs::path& path, const PieceReader& take) {
    std::string partial;
    read(path, [&](std::string_view piece) {
        for (std::size_t end = piece.find('\n'); end != std::string_view::npos; end = piece.find('\n')) {
            if (partial.empty()) {
                take(piece.substr(0, end));
            } else {
                partial += piece.substr(0, end);
                take(partial);
                partial.clear();
            }
            piece.remove_prefix(end + 1);
        }
        partial += piece;
    });
    if (!partial.empty())
        take(partial);
}

void write(const fs::path& path, std::string_view bytes) {
    writeInto(path, bytes, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW);
}

void write(const fs::path& path, const std::function<void(const PieceWriter&)>& produce) {
    writeInto(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW, 0644, produce);
}

void writeAtomically(const fs::path& path, std::string_view bytes, unsigned mode) {
    fs::path temporary = path;
    temporary += ".";
    temporary += newUUID();
    temporary += ".tmp";
    try {
        writeInto(temporary, bytes, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, mode);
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
    // FNV-1a over the whole name: the part kept may be shared, the hash is not.
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : name)
        hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
    std::array<char, 17> digits{};
    std::snprintf(digits.data(), digits.size(), "%016llx", static_cast<unsigned long long>(hash));
    const std::string tail = "." + std::string(digits.data()) + std::string(suffix);
    const std::size_t room = nameLimit - 1 - std::min(tail.size(), nameLimit - 1);
    if (name.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0U) == 0x80U)
            --cut; // never inside a UTF-8 sequence
        name.resize(cut);
    }
    return path.parent_path() / ("." + name + tail);
}

void flushToDisk(const fs::path& path) {
    Descriptor file(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.get() < 0)
        fail("cannot open", path, errno);
    if (::fsync(file.get()) != 0)
        fail("cannot flush to disk", path, errno);
}

fs::path temporaryDirectory() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    if (const char* folder = std::getenv("TMPDIR"); folder != nullptr && *folder != '\0') {
        std::error_code error;
        if (fs::is_directory(folder, error))
            return folder;
    }
    return "/tmp";
}

std::optional<fs::path> homeDirectory() {
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0')
        return home;
    // NOLINTNEXTLINE(concurrency-mt-unsafe): read once, copied out before another call
    if (const passwd* entry = ::getpwuid(::getuid());
        entry != nullptr && entry->pw_dir != nullptr && *entry->pw_dir != '\0')
        return fs::path(entry->pw_dir);
    return std::nullopt;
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
