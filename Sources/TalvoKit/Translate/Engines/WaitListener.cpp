/*
 * Keeps a per-thread chain in which the newest listener alone is told, so listeners must be
 * destroyed in reverse order, on the thread that made them.
 */
#include "TalvoKit/Translate/Engines/WaitListener.h"

#include <utility>

namespace TalvoKit {
namespace {

thread_local WaitListener* current = nullptr;

} // namespace

WaitListener::WaitListener(Notice notice) : notice_(std::move(notice)), previous_(current) {
    current = this;
}

WaitListener::~WaitListener() {
    current = previous_;
}

void WaitListener::tell(std::chrono::seconds wait) {
    if (current != nullptr && current->notice_)
        current->notice_(wait);
}

} // namespace TalvoKit
