#include "TalvoKit/Platform/PendingFile.h"

#include <array>
#include <atomic>
#include <climits>
#include <cstring>
#include <thread>
#include <unistd.h>

namespace TalvoKit {
namespace {

// A fixed table, so that a signal handler can walk it without allocating or locking. A slot
// moves free → writing → listed when a file is added, and listed → removing → listed while
// removeAll unlinks it; its owner frees it only from listed, so no path is read half written.
enum SlotState : int { freeSlot, writing, listed, removing };

struct Slot {
    std::atomic<int> state{freeSlot};
    std::array<char, PATH_MAX> path{};
};

static_assert(std::atomic<int>::is_always_lock_free, "removeAll must be async-signal-safe");

constexpr std::size_t slotCount = 64;
std::array<Slot, slotCount> slots; // NOLINT(cppcoreguidelines-avoid-non-const-global-variables)

} // namespace

PendingFile::PendingFile(const std::filesystem::path& path) {
    const std::string& text = path.native();
    if (text.size() >= PATH_MAX)
        return;
    for (std::size_t i = 0; i < slotCount; ++i) {
        int expected = freeSlot;
        if (!slots[i].state.compare_exchange_strong(expected, writing))
            continue;
        std::memcpy(slots[i].path.data(), text.c_str(), text.size() + 1);
        slots[i].state.store(listed);
        slot_ = static_cast<int>(i);
        return;
    }
}

PendingFile::~PendingFile() {
    if (slot_ < 0)
        return;
    auto& state = slots[static_cast<std::size_t>(slot_)].state;
    // Waits out a removeAll that is unlinking this very file on another thread.
    for (int expected = listed; !state.compare_exchange_weak(expected, freeSlot); expected = listed)
        std::this_thread::yield();
}

void PendingFile::removeAll() noexcept {
    for (auto& slot : slots) {
        int expected = listed;
        if (!slot.state.compare_exchange_strong(expected, removing))
            continue;
        ::unlink(slot.path.data());
        slot.state.store(listed);
    }
}

} // namespace TalvoKit
