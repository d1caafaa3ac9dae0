#pragma once

#include "TalvoKit/Media/FFmpeg.h"

#include <filesystem>
#include <string>

namespace TalvoKit::Testing {

/// A slow ffprobe on demand: a stand-in that, for a file whose name holds `heldName`, waits at a
/// gate (a FIFO nobody writes to) until it is killed; every other file it hands to the real
/// ffprobe at once. For tests of what happens while a probe runs, without any clock.
class HeldFFprobe {
public:
    HeldFFprobe(std::filesystem::path folder, const std::string& heldName);

    /// The real ffmpeg pair with this stand-in as its ffprobe.
    FFmpeg tools() const;
    /// Whether a held probe has reached the gate.
    bool entered() const;

private:
    std::filesystem::path folder_;
};

} // namespace TalvoKit::Testing
