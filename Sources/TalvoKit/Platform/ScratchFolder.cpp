#include "TalvoKit/Platform/ScratchFolder.h"

#include "TalvoKit/Platform/Files.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

/// Every folder of ours starts with this, whatever its prefix, so one sweep finds them all.
constexpr std::string_view family = "doraviva-";
constexpr std::size_t randomLength = 6;

/// Makes the folder with `mkdtemp`: a fresh name, mode 0700, failing rather than reusing one.
fs::path makeFolder(std::string_view prefix, std::error_code& error) {
    static std::once_flag swept;
    std::call_once(swept, [] { ScratchFolder::removeAbandoned(Files::temporaryDirectory(), family); });
    std::string pattern =
        (Files::temporaryDirectory() / (std::string(prefix) + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        error = std::error_code(errno, std::generic_category());
        return {};
    }
    error.clear();
    return pattern;
}

fs::path makeFolder(std::string_view prefix) {
    std::error_code error;
    fs::path made = makeFolder(prefix, error);
    if (error)
        throw fs::filesystem_error("cannot create", Files::temporaryDirectory(), error);
    return made;
}

/// The process id in a name `prefix` + digits + "-" + six characters, or 0 when it is not one.
pid_t ownerOf(std::string_view name, std::string_view prefix) {
    if (!name.starts_with(prefix) || name.size() < prefix.size() + 2 + randomLength)
        return 0;
    const std::string_view digits =
        name.substr(prefix.size(), name.size() - prefix.size() - 1 - randomLength);
    if (name[name.size() - 1 - randomLength] != '-' || digits.empty() || digits.size() > 9 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return static_cast<pid_t>(std::stol(std::string(digits)));
}

bool isGone(pid_t process) {
    return ::kill(process, 0) != 0 && errno == ESRCH;
}

} // namespace

ScratchFolder::ScratchFolder(std::string_view prefix) : path_(makeFolder(prefix)), cleanup_(path_) {}

ScratchFolder::ScratchFolder(std::string_view prefix, std::error_code& error)
    : path_(makeFolder(prefix, error)), cleanup_(path_) {}

ScratchFolder::~ScratchFolder() {
    if (path_.empty())
        return;
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

void ScratchFolder::removeAbandoned(const fs::path& folder, std::string_view prefix) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        // A prefix may itself end in a name ("doraviva-cli-"): the owner is the last number.
        const auto lastDash = name.rfind('-', name.size() - randomLength - 2);
        if (!name.starts_with(prefix) || lastDash == std::string::npos)
            continue;
        const pid_t owner = ownerOf(name, name.substr(0, lastDash + 1));
        struct stat info {};
        if (owner <= 0 || owner == ::getpid() || ::lstat(entry->path().c_str(), &info) != 0 ||
            !S_ISDIR(info.st_mode) || info.st_uid != ::getuid() || !isGone(owner))
            continue;
        std::error_code ignored;
        fs::remove_all(entry->path(), ignored);
    }
}

} // namespace TalvoKit
