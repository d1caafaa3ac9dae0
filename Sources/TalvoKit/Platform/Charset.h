#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Text encodings by name, over ICU's converters and its charset detector: decoding bytes of a
/// named encoding into UTF-8, and guessing the encoding of bytes that do not say it.
namespace TalvoKit::Charset {

/// The name ICU knows an encoding by ("windows-1252" for "cp1252", "Shift_JIS" for "sjis"); none
/// when no converter has that name or alias.
std::optional<std::string> knownName(std::string_view name);

/// The bytes in the named encoding, as UTF-8; none when the name is unknown or a byte sequence is
/// not valid in it (nothing is replaced).
std::optional<std::string> decode(std::string_view bytes, std::string_view name);

/// One guess of the detector: an encoding and how sure it is, from 0 to 100.
struct Guess {
    std::string name;
    int confidence = 0;

    bool operator==(const Guess&) const = default;
};

/// What the detector makes of the bytes, the likeliest first; only encodings that ICU can also
/// decode.
std::vector<Guess> guesses(std::string_view bytes);

} // namespace TalvoKit::Charset
