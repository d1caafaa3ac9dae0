#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace TalvoKit {

/// The timing line of a SubRip cue, read as players read it. A time written the standard way
/// ("00:01:02,500", or with a point and one to three digits after it) is kept exactly as written;
/// the other ways players accept — no fraction, one-digit fields, a colon before the fraction,
/// four digits of it, hours past 999, "->" for the arrow — are read and kept in the standard form
/// "HH:MM:SS,mmm", the fraction counted in milliseconds as ffmpeg counts it.
struct SrtTimingLine {
    std::string start;
    std::string end;
    /// What follows the end time, leading white space kept, trailing white space removed.
    std::string extra;

    /// The timing line, or none when `line` is not one.
    static std::optional<SrtTimingLine> read(std::string_view line);
    /// Whether `line` has the shape of a timing line — a time, an arrow and another time — even
    /// if `read` cannot take it: such a line stands for a cue that must not be lost.
    static bool looksLikeOne(std::string_view line);
};

} // namespace TalvoKit
