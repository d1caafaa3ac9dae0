#include "DoravIVA/Desktop/OpenFileRelay.h"

namespace DoravIVA {

OpenFileRelay& OpenFileRelay::shared() {
    static OpenFileRelay relay;
    return relay;
}

void OpenFileRelay::setPending(std::optional<std::filesystem::path> file) {
    pending_ = std::move(file);
    emit pendingChanged();
}

std::optional<std::filesystem::path> OpenFileRelay::take() {
    auto file = std::move(pending_);
    pending_.reset();
    return file;
}

} // namespace DoravIVA
