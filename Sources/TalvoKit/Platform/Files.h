#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

/// File-system helpers. Failures are `std::filesystem::filesystem_error` with the path and the
/// system's reason.
namespace TalvoKit::Files {

/// The whole content of a regular file. Anything else (a FIFO that would never end, a device
/// without end, a socket, a folder), judged on the descriptor opened without blocking, is
/// refused at once with `Error` naming what it is, whatever its name says.
std::string readAll(const std::filesystem::path& path);
/// Takes a piece of a file's bytes, or one of its lines.
using PieceReader = std::function<void(std::string_view)>;
/// As `readAll`, handing the bytes to `take` a piece at a time: a large file is never whole in
/// memory.
void read(const std::filesystem::path& path, const PieceReader& take);
/// As `read`, a line at a time, without its "\n"; a last line without one is handed too.
void readLines(const std::filesystem::path& path, const PieceReader& take);
/// What a path that is not a regular file is, in words ("una tubería (FIFO)", "un dispositivo"),
/// judged on the descriptor opened without blocking; none for a regular file or a missing one.
std::optional<std::string> specialKind(const std::filesystem::path& path);
/// Creates or replaces the file with exactly these bytes, in one plain write; a link at the
/// name is refused, not followed.
void write(const std::filesystem::path& path, std::string_view bytes);
/// Takes the pieces of a file's bytes, in order.
using PieceWriter = std::function<void(std::string_view)>;
/// As above, with the bytes `produce` hands, in order, to the writer it is given: a large file
/// goes out through a small buffer without ever being whole in memory.
void write(const std::filesystem::path& path, const std::function<void(const PieceWriter&)>& produce);
/// Writes to a temporary file beside `path` and renames it into place, so that a reader sees
/// either the old content or the new, never a part. The file gets `mode` (masked by the umask).
void writeAtomically(const std::filesystem::path& path, std::string_view bytes, unsigned mode = 0666);

/// A hidden name beside `path` for a file that belongs to it: "." + its file name + "." + a hash
/// of the whole file name + `suffix`, in its folder. The file name is shortened (between UTF-8
/// characters) when the whole would pass the file system's 255-byte limit on one name; the hash
/// keeps two long names that share a beginning apart.
std::filesystem::path hiddenSibling(const std::filesystem::path& path, std::string_view suffix);
/// Flushes the file's content, or a folder's entries, to the disk; a link is not followed.
/// Throws on failure.
void flushToDisk(const std::filesystem::path& path);

/// $TMPDIR when it names a folder, else /tmp.
std::filesystem::path temporaryDirectory();
/// The user's home folder: $HOME, else the password database's entry; none when neither has one.
std::optional<std::filesystem::path> homeDirectory();

/// A regular file (after following links) that this process may execute.
bool isExecutableFile(const std::filesystem::path& path);
/// The file's size in bytes, or none when its attributes cannot be read.
std::optional<std::uintmax_t> sizeOf(const std::filesystem::path& path);

/// A new random UUID in upper-case canonical form.
std::string newUUID();

} // namespace TalvoKit::Files
