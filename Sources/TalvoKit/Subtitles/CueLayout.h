#pragma once

namespace TalvoKit {

/// What laying out one translatable text may rely on: how long it stays on screen, and whether
/// its line breaks are free to move.
struct CueLayout {
    /// Seconds from the cue's start to its end; 0 when its times cannot be read.
    double seconds = 0;
    /// False where the breaks carry meaning of their own: a positioned ASS event, or one that
    /// leaves wrapping to the renderer.
    bool rebreakable = true;

    bool operator==(const CueLayout&) const = default;
};

} // namespace TalvoKit
