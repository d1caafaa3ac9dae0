#include "TalvoKit/Platform/SameFile.h"

#include "TalvoKit/Platform/Text.h"

#include <optional>
#include <string>
#include <sys/stat.h>
#include <system_error>

namespace TalvoKit::SameFile {
namespace fs = std::filesystem;
namespace {

struct Identity {
    dev_t device;
    ino_t inode;
    bool operator==(const Identity&) const = default;
};

std::optional<Identity> identityOf(const fs::path& path, bool followLink) {
    struct stat info {};
    if ((followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info)) != 0)
        return std::nullopt;
    return Identity{info.st_dev, info.st_ino};
}

bool isEntry(const fs::path& path) {
    return identityOf(path, false).has_value();
}

/// The path with its folders resolved (links followed) and the last component kept as written.
fs::path withResolvedFolder(const fs::path& path) {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    std::error_code error;
    const fs::path folder = fs::weakly_canonical(absolute.parent_path(), error);
    return (error ? absolute.parent_path() : folder) / absolute.filename();
}

fs::path resolved(const fs::path& path) {
    const fs::path absolute = fs::absolute(path).lexically_normal();
    std::error_code error;
    const fs::path canonical = fs::weakly_canonical(absolute, error);
    return error ? absolute : canonical;
}

/// Whether the folder lists an entry spelled exactly `name`.
bool listsExactly(const fs::path& folder, const std::string& name) {
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error))
        if (entry->path().filename().native() == name)
            return true;
    return false;
}

/// `name` with its letters in the other case, or itself when it has none that change.
std::string otherCase(const std::string& name) {
    std::string upper = Text::uppercased(name);
    return upper != name ? upper : Text::lowercased(name);
}

/// Whether the folder's file system finds an entry listed only as `listed` when asked for
/// `other`, a spelling that differs from it only in letter case.
bool findsByOtherSpelling(const fs::path& folder, const std::string& listed, const std::string& other) {
    return !listsExactly(folder, other) && isEntry(folder / other) && listsExactly(folder, listed);
}

/// Whether `a` and `b`, two names that differ only in letter case, are one name in `folder`.
bool foldedInto(const fs::path& folder, const std::string& a, const std::string& b) {
    if (listsExactly(folder, a))
        return findsByOtherSpelling(folder, a, b);
    if (listsExactly(folder, b))
        return findsByOtherSpelling(folder, b, a);
    // Neither exists yet: the folder tells with any entry whose name has letters.
    std::error_code error;
    for (fs::directory_iterator entry(folder, error), end; !error && entry != end; entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        const std::string other = otherCase(name);
        if (other != name)
            return findsByOtherSpelling(folder, name, other);
    }
    return false;
}

/// Whether two absolute paths differ only in letter case, each differing component in a folder
/// that folds it.
bool sameButForCase(const fs::path& a, const fs::path& b) {
    if (Text::lowercased(a.string()) != Text::lowercased(b.string()))
        return false;
    fs::path folder;
    auto other = b.begin();
    for (auto part = a.begin(); part != a.end(); ++part, ++other) {
        if (other == b.end())
            return false;
        if (*part != *other && !foldedInto(folder, part->string(), other->string()))
            return false;
        folder /= *part;
    }
    return other == b.end();
}

} // namespace

bool wouldReplace(const fs::path& written, const fs::path& read) {
    const fs::path target = withResolvedFolder(written);
    const fs::path source = resolved(read);
    if (target == source)
        return true;
    const auto targetIdentity = identityOf(target, false);
    if (targetIdentity && targetIdentity == identityOf(source, true))
        return true;
    return sameButForCase(target, source);
}

} // namespace TalvoKit::SameFile
