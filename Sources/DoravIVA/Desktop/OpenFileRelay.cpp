/*
 * Holds files in one shared list until a receiver takes them; each set call replaces the list and
 * signals, even when the new list is empty.
 */
#include "DoravIVA/Desktop/OpenFileRelay.h"

namespace DoravIVA {

OpenFileRelay& OpenFileRelay::shared() {
    static OpenFileRelay relay;
    return relay;
}

std::optional<std::filesystem::path> OpenFileRelay::pending() const {
    if (pending_.empty())
        return std::nullopt;
    return pending_.front();
}

void OpenFileRelay::setPending(std::optional<std::filesystem::path> file) {
    setPendingFiles(file ? std::vector{std::move(*file)} : std::vector<std::filesystem::path>());
}

void OpenFileRelay::setPendingFiles(std::vector<std::filesystem::path> files) {
    pending_ = std::move(files);
    emit pendingChanged();
}

std::optional<std::filesystem::path> OpenFileRelay::take() {
    auto files = takeAll();
    if (files.empty())
        return std::nullopt;
    return std::move(files.front());
}

std::vector<std::filesystem::path> OpenFileRelay::takeAll() {
    // Empties the list without emitting pendingChanged, so a slot may take the files while
    // handling that signal.
    return std::exchange(pending_, {});
}

} // namespace DoravIVA
