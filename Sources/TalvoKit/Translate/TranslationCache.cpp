#include "TalvoKit/Translate/TranslationCache.h"

#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"

#include <bit>
#include <cstdint>
#include <nlohmann/json.hpp>
#include <system_error>

namespace TalvoKit {
std::optional<std::unordered_map<std::string, std::string>>
TranslationCache::entriesFrom(std::string_view bytes) {
    try {
        const auto json = nlohmann::json::parse(bytes);
        if (!json.is_object())
            return std::nullopt;
        std::unordered_map<std::string, std::string> entries;
        for (const auto& [key, value] : json.items()) {
            if (!value.is_string())
                return std::nullopt;
            entries.emplace(key, value.get<std::string>());
        }
        return entries;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

TranslationCache::TranslationCache(std::filesystem::path path, std::string ns)
    : path_(std::move(path)), namespace_(std::move(ns)) {
    std::string bytes;
    std::error_code missing;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path_, missing)))
        return; // a first run: the cache starts empty
    try {
        bytes = Files::readAll(path_);
    } catch (const std::exception&) {
        setAside("no se pudo leer");
        return;
    }
    if (auto entries = entriesFrom(bytes))
        entries_ = std::move(*entries);
    else
        setAside("estaba dañada");
}

void TranslationCache::setAside(const std::string& reason) {
    std::filesystem::path damaged = path_;
    damaged += ".damaged";
    std::error_code error;
    std::filesystem::rename(path_, damaged, error);
    warning_ = "La caché de traducciones de este archivo " + reason + "; " +
               (error ? "se empieza de cero."
                      : "quedó aparte como «" + damaged.filename().string() + "» y se empieza de cero.");
}

std::string TranslationCache::key(std::string_view ns, std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    const auto feed = [&hash](unsigned char byte) {
        hash ^= byte;
        hash *= 0x100000001b3ULL;
    };
    for (const char c : ns)
        feed(static_cast<unsigned char>(c));
    feed(0xFF);
    for (const char c : text)
        feed(static_cast<unsigned char>(c));
    return std::to_string(Text::graphemeCount(text)) + "-" +
           std::to_string(std::bit_cast<std::int64_t>(hash));
}

std::optional<std::string> TranslationCache::get(std::string_view text) const {
    const std::string k = key(namespace_, text);
    std::lock_guard lock(mutex_);
    if (const auto found = entries_.find(k); found != entries_.end())
        return found->second;
    return std::nullopt;
}

void TranslationCache::put(std::string_view text, std::string translation) {
    std::string k = key(namespace_, text);
    std::lock_guard lock(mutex_);
    entries_.insert_or_assign(std::move(k), std::move(translation));
    dirty_ = true;
}

void TranslationCache::flush() {
    std::lock_guard lock(mutex_);
    writeLocked();
}

void TranslationCache::flushIfDue() {
    // Below this a write is too cheap to be worth putting off.
    constexpr auto cheapWrite = std::chrono::milliseconds(5);
    std::lock_guard lock(mutex_);
    const bool due = lastWriteDuration_ < cheapWrite ||
                     std::chrono::steady_clock::now() - lastWriteEnd_ >= 9 * lastWriteDuration_;
    if (due)
        writeLocked();
}

void TranslationCache::writeLocked() {
    if (!dirty_)
        return;
    const auto start = std::chrono::steady_clock::now();
    std::string bytes;
    try {
        bytes = nlohmann::json(entries_).dump();
    } catch (const nlohmann::json::exception&) {
        return; // stays dirty: a later flush tries again
    }
    try {
        Files::writeAtomically(path_, bytes, 0600);
    } catch (const std::exception&) {
        // A cache that cannot be written only loses the ability to resume; the next put marks
        // it dirty again and the next flush rewrites the whole map.
    }
    dirty_ = false;
    lastWriteEnd_ = std::chrono::steady_clock::now();
    lastWriteDuration_ = lastWriteEnd_ - start;
}

void TranslationCache::clearAll(const std::filesystem::path& directory) {
    std::error_code error;
    for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
         entry.increment(error)) {
        if (entry->path().extension() == ".json") {
            std::error_code ignored;
            std::filesystem::remove(entry->path(), ignored);
        }
    }
}

} // namespace TalvoKit
