#pragma once

#include <filesystem>

/// Whether two addresses reach one file, by every means a file system has: the same path once
/// "." and ".." are gone and the folders' links are followed, the same file on disk (a hard or
/// symbolic link), or spellings that differ only in letter case in a folder whose file system
/// treats them as one name. The last is found by looking the other spelling up, never guessed from
/// the platform: FAT and exFAT mounts fold case and may even give each spelling its own inode
/// number, and so do macOS volumes, while a Linux folder usually does not.
namespace TalvoKit::SameFile {

/// Whether renaming a new file over the name `written` would replace the file that `read`
/// names. The name `written` is taken as an entry, not followed: a symbolic link there is itself
/// replaced, so it reaches `read` only when it is `read`'s own entry. `read` is followed, as
/// reading it would.
bool wouldReplace(const std::filesystem::path& written, const std::filesystem::path& read);

} // namespace TalvoKit::SameFile
