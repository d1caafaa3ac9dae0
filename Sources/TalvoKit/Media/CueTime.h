#pragma once

#include <cstdint>

namespace TalvoKit {

/// When one cue shows: its start and end, in microseconds.
struct CueTime {
    int64_t start = 0;
    int64_t end = 0;

    bool operator==(const CueTime&) const = default;
};

} // namespace TalvoKit
