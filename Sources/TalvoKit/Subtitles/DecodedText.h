#pragma once

#include <optional>
#include <string>

namespace TalvoKit {

/// A subtitle file's bytes as text, with what the decoding learnt about them.
struct DecodedText {
    /// The text in UTF-8, byte-order mark removed, every line ending turned into "\n".
    std::string text;
    /// The encoding the bytes were read in, as shown to the user ("UTF-8", "windows-1252").
    std::string encoding;
    /// The file's own line ending ("\n", "\r\n" or "\r"): the one of its first line.
    std::string lineEnding = "\n";
    /// Said when the decoding had to guess at some bytes.
    std::optional<std::string> warning;

    bool operator==(const DecodedText&) const = default;
};

} // namespace TalvoKit
