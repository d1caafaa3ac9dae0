#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

/// How fast a cue must be read: the characters a viewer sees per second it stays on screen.
namespace TalvoKit::ReadingSpeed {

/// Characters per second the style guides of Spanish subtitles allow adults.
inline constexpr double defaultLimit = 17;

/// The characters of a cue a reader reads: those it shows, without tags, codes, placeholders
/// and line breaks; spaces count.
std::size_t characters(std::string_view text);

/// Characters per second of `text` shown for `seconds`; none when the time is not above 0.
std::optional<double> of(std::string_view text, double seconds);

/// The most characters a cue shown for `seconds` holds at `limit` characters per second.
std::size_t budget(double seconds, double limit);

/// A speed as Spanish writes it, with one decimal after a comma: "21,4"; a whole one without
/// it: "17".
std::string described(double speed);

} // namespace TalvoKit::ReadingSpeed
