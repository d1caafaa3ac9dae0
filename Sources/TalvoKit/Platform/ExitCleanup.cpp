#include "TalvoKit/Platform/ExitCleanup.h"

#include <mutex>
#include <set>
#include <system_error>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

struct Listed {
    std::mutex mutex;
    std::multiset<fs::path> paths;
};

Listed& listed() {
    // Never destroyed: an exit from another thread may still read it while statics go away.
    static auto* const list = new Listed;
    return *list;
}

} // namespace

ExitCleanup::ExitCleanup(fs::path path) : path_(std::move(path)) {
    const std::lock_guard lock(listed().mutex);
    listed().paths.insert(path_);
}

ExitCleanup::~ExitCleanup() {
    const std::lock_guard lock(listed().mutex);
    if (const auto found = listed().paths.find(path_); found != listed().paths.end())
        listed().paths.erase(found);
}

void ExitCleanup::removeAll() noexcept {
    const std::lock_guard lock(listed().mutex);
    for (const auto& path : listed().paths) {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
}

} // namespace TalvoKit
