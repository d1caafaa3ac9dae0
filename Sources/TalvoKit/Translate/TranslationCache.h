#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace TalvoKit {

/// The translations already made for one video, kept in a JSON file so that a job started again
/// sends only what is still missing. The namespace keeps translations made under different
/// settings apart inside one file. Every operation may be called from any thread; one mutex
/// guards the map. The cache never fails its callers: a missing file starts it empty, a damaged
/// one is set aside (renamed with ".damaged" added, never lost) with a warning, and a failed
/// write only costs the ability to resume. The file holds the whole dialogue, so it is written
/// readable by its owner only (0600).
class TranslationCache {
public:
    /// A cache over `url`, filled from the file when it holds a JSON object of string members.
    TranslationCache(std::filesystem::path path, std::string ns);
    TranslationCache(const TranslationCache&) = delete;
    TranslationCache& operator=(const TranslationCache&) = delete;

    const std::filesystem::path& path() const { return path_; }
    const std::string& nameSpace() const { return namespace_; }
    /// What the user should know about the file as it was found (it was damaged and set aside),
    /// in Spanish; none when it was fine or absent.
    const std::optional<std::string>& warning() const { return warning_; }

    /// The stored translation of a source text.
    std::optional<std::string> get(std::string_view text) const;
    /// Stores or replaces the translation of a source text.
    void put(std::string_view text, std::string translation);
    /// Rewrites the whole file, atomically, if anything changed since the last flush.
    void flush();
    /// Flushes as `flush` does, unless rewriting the file now would make a long run spend more
    /// than a tenth of its time on it: a small file is written at once, a large one (its last
    /// write took a few milliseconds or more) only once nine times that long has passed since.
    /// What is skipped is written by the next flush.
    void flushIfDue();

    /// Deletes every cache file (extension exactly "json") directly inside `directory`; failures
    /// are skipped silently.
    static void clearAll(const std::filesystem::path& directory);

    /// The file's key of a source text: its grapheme-cluster count, "-", and the FNV-1a 64-bit
    /// hash of the namespace bytes, one 0xFF byte (which never occurs in UTF-8) and the text
    /// bytes, read as a signed 64-bit number in decimal. Stable across runs and machines, since
    /// later runs read the file.
    static std::string key(std::string_view ns, std::string_view text);

    /// The entries of a cache file's bytes: every member of a JSON object of string members;
    /// none when the bytes are not such an object.
    static std::optional<std::unordered_map<std::string, std::string>> entriesFrom(std::string_view bytes);

private:
    const std::filesystem::path path_;
    const std::string namespace_;
    std::optional<std::string> warning_;
    mutable std::mutex mutex_;
    std::unordered_map<std::string, std::string> entries_;
    bool dirty_ = false;
    std::chrono::steady_clock::time_point lastWriteEnd_{};
    std::chrono::steady_clock::duration lastWriteDuration_{};

    void writeLocked();
    /// Renames the file out of the way, keeping it, and says why in `warning_`.
    void setAside(const std::string& reason);
};

} // namespace TalvoKit
