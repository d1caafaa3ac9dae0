#pragma once

#include "TalvoKit/Media/MediaStream.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TalvoKit {

/// How the streams of a video go into a copy of it in the output's container (chosen by the
/// output's extension), with one new text subtitle stream after the existing ones.
struct MuxPlan {
    /// The container's name for messages ("MP4"); empty for a container without known rules,
    /// into which everything is copied as it is.
    std::string container;
    /// Source streams the copy leaves out: QuickTime chapter text, which the muxer writes anew
    /// from the chapters, and streams of a kind the container has no place for.
    std::vector<int64_t> dropped;
    /// The user-facing note for each dropped stream the user may miss (chapter text is not one).
    std::vector<std::string> warnings;
    /// Position among the subtitle streams and codec of every existing subtitle stream that
    /// must change its text codec to fit the container.
    std::vector<std::pair<std::size_t, std::string>> subtitleCodecs;
    /// The codec the new stream must be converted to; none when it goes in as it is.
    std::optional<std::string> newStreamCodec;
    /// The container keeps no stream titles, only handler names (the mov family): the new
    /// stream's title goes there too.
    bool namesByHandler = false;
    /// Position among the subtitle streams and title of every existing subtitle stream whose
    /// title the container would drop, to be kept as its handler name.
    std::vector<std::pair<std::size_t, std::string>> handlerNames;

    /// The plan for `streams` of a source and a new stream of `newCodec` ("subrip" or "ass")
    /// written to `output`. Throws `Error` naming the stream and the container when a subtitle
    /// stream, the new one included, cannot go into that container at all.
    static MuxPlan make(const std::vector<MediaStream>& streams, std::string_view newCodec,
                        const std::filesystem::path& output);

    /// Whether the source, of `streams`, at `source` and read by the demuxers `formatName`,
    /// already is a file of the plan's container that holds every video and audio stream the
    /// copy keeps, as it is: then no trial is needed to know the container takes them. A file
    /// whose extension names another container than its content does not count.
    bool keepsWhatTheSourceHolds(const std::vector<MediaStream>& streams, const std::filesystem::path& source,
                                 std::string_view formatName) const;

    /// The message refusing a stream that the container cannot hold, naming both.
    std::string refusalOf(const MediaStream& stream) const;

    bool operator==(const MuxPlan&) const = default;
};

} // namespace TalvoKit
