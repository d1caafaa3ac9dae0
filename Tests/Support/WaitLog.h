#pragma once

#include "TalvoKit/Translate/Engines/Retry.h"

#include <memory>
#include <vector>

namespace TalvoKit::Testing {

/// A retry wait that records the pauses instead of sitting through them.
struct WaitLog {
    std::shared_ptr<std::vector<long long>> seconds = std::make_shared<std::vector<long long>>();

    Retry::Wait wait() const {
        return [log = seconds](std::chrono::seconds duration, const std::stop_token& /*stop*/) {
            log->push_back(duration.count());
        };
    }
};

} // namespace TalvoKit::Testing
