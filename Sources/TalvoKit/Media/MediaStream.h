#pragma once

#include <cstdint>
#include <string>

namespace TalvoKit {

/// One stream of a file, of any kind, as far as writing a copy of the file needs to know it.
struct MediaStream {
    /// The stream's absolute index in the file.
    int64_t index = 0;
    /// "video", "audio", "subtitle", "data", "attachment"; "unknown" when the probe gave none.
    std::string type = "unknown";
    /// Lower-case codec name; "unknown" when the probe gave none.
    std::string codec = "unknown";
    /// The container's four-character code for the codec ("text", "tmcd"); empty when none.
    std::string tag;
    /// The stream's title tag; empty when it has none.
    std::string title;

    /// A stream the copy always carries as it is, whatever the container.
    bool isVideoOrAudio() const { return type == "video" || type == "audio"; }

    /// The text track in which QuickTime files carry their chapters: the mov muxer writes it anew
    /// from the chapters it is given, so a copy of it would be refused or added twice.
    bool isChapterText() const { return type == "data" && tag == "text"; }

    bool operator==(const MediaStream&) const = default;
};

} // namespace TalvoKit
