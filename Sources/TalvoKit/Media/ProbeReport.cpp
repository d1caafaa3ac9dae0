#include "TalvoKit/Media/ProbeReport.h"

#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/Text.h"

#include <map>
#include <nlohmann/json.hpp>
#include <vector>

namespace TalvoKit {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

/// The report does not have the shape we read.
struct Unreadable {};

const json* member(const json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

std::optional<std::string> stringMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        throw Unreadable{};
    return value->get<std::string>();
}

const json* objectMember(const json& object, const char* key) {
    const json* value = member(object, key);
    if (value != nullptr && !value->is_object())
        throw Unreadable{};
    return value;
}

/// Tag names in lower case. When two names differ only in case, one already written in lower
/// case wins, so the result does not depend on the order of the report. A null value is a tag
/// that is not there.
std::map<std::string, std::string> lowerCasedTags(const json* tags) {
    std::map<std::string, std::string> result;
    if (tags == nullptr)
        return result;
    for (const auto& [name, value] : tags->items()) {
        if (value.is_null())
            continue;
        if (!value.is_string())
            throw Unreadable{};
        const std::string lowered = Text::lowercased(name);
        if (lowered == name || !result.contains(lowered))
            result[lowered] = value.get<std::string>();
    }
    return result;
}

std::map<std::string, int64_t> dispositionFlags(const json* disposition) {
    std::map<std::string, int64_t> result;
    if (disposition == nullptr)
        return result;
    for (const auto& [name, value] : disposition->items()) {
        if (value.is_null())
            continue;
        if (!value.is_number_integer())
            throw Unreadable{};
        result[name] = value.get<int64_t>();
    }
    return result;
}

/// The mov muxer keeps no title tag, so MP4, M4V and MOV files carry a track's name as its
/// handler name; the names muxers write for every track of a kind say nothing.
std::optional<std::string> namedHandler(const std::optional<std::string>& handler) {
    static constexpr std::array<std::string_view, 9> placeholders = {
        "SubtitleHandler",  "VideoHandler",     "SoundHandler",
        "DataHandler",      "TextHandler",      "Core Media Text",
        "Core Media Video", "Core Media Audio", "Apple Text Media Handler"};
    if (!handler)
        return std::nullopt;
    const std::string name = Text::trimmed(*handler);
    if (name.empty() || std::find(placeholders.begin(), placeholders.end(), name) != placeholders.end())
        return std::nullopt;
    return handler;
}

std::optional<int64_t> integerIn(const std::optional<std::string>& text) {
    if (!text)
        return std::nullopt;
    return Text::parseInteger(*text);
}

/// The stream's "index", or its position in the report when it has none.
int64_t indexOf(const json& stream, int64_t position) {
    const json* index = member(stream, "index");
    if (index == nullptr)
        return position;
    if (!index->is_number_integer())
        throw Unreadable{};
    return index->get<int64_t>();
}

SubtitleTrack readStream(const json& stream, int64_t position) {
    if (!stream.is_object())
        throw Unreadable{};
    const auto tags = lowerCasedTags(objectMember(stream, "tags"));
    const auto disposition = dispositionFlags(objectMember(stream, "disposition"));
    const auto tag = [&](const char* name) -> std::optional<std::string> {
        const auto found = tags.find(name);
        return found == tags.end() ? std::nullopt : std::optional(found->second);
    };
    const auto flagged = [&](const char* name) {
        const auto found = disposition.find(name);
        return found != disposition.end() && found->second != 0;
    };

    SubtitleTrack track;
    track.title = tag("title").value_or(namedHandler(tag("handler_name")).value_or(""));
    track.rawLanguage = tag("language").value_or("");
    track.language = Languages::normalize(track.rawLanguage);
    if (track.language == Languages::unknown)
        track.language = Languages::guessFromTitle(track.title);
    track.forced = flagged("forced") || Languages::looksForced(track.title);
    track.hearingImpaired = flagged("hearing_impaired") || Languages::looksSDH(track.title);
    track.isDefault = flagged("default");
    track.frameCount = integerIn(tag("number_of_frames"));
    const auto nbFrames = stringMember(stream, "nb_frames");
    if (!track.frameCount)
        track.frameCount = integerIn(nbFrames);
    track.index = indexOf(stream, position);
    track.relativeIndex = position;
    track.codec = Text::lowercased(stringMember(stream, "codec_name").value_or("unknown"));
    return track;
}

MediaStream readAnyStream(const json& stream, int64_t position) {
    if (!stream.is_object())
        throw Unreadable{};
    MediaStream out;
    out.index = indexOf(stream, position);
    out.type = stringMember(stream, "codec_type").value_or("unknown");
    out.codec = Text::lowercased(stringMember(stream, "codec_name").value_or("unknown"));
    out.tag = stringMember(stream, "codec_tag_string").value_or("");
    const auto tags = lowerCasedTags(objectMember(stream, "tags"));
    if (const auto title = tags.find("title"); title != tags.end())
        out.title = title->second;
    return out;
}

/// The elements of the report's "streams" array, read by `read`.
template <typename Stream>
std::vector<Stream> streamsIn(const json& root, Stream (*read)(const json&, int64_t)) {
    std::vector<Stream> out;
    if (const json* streams = member(root, "streams")) {
        if (!streams->is_array())
            throw Unreadable{};
        int64_t position = 0;
        for (const json& stream : *streams)
            out.push_back(read(stream, position++));
    }
    return out;
}

/// The subtitle tracks and the duration of a report's root object.
MediaInfo infoIn(const json& root, const fs::path& path) {
    MediaInfo info;
    info.path = path;
    info.tracks = streamsIn(root, &readStream);
    if (const json* format = objectMember(root, "format")) {
        stringMember(*format, "size");
        if (const auto duration = stringMember(*format, "duration"))
            info.duration = Text::parseDecimal(*duration);
    }
    return info;
}

/// A report of every stream as ffprobe would have written it for the subtitle streams alone,
/// so that they are numbered among themselves. The streams must have been read already.
json withSubtitleStreamsOnly(const json& root) {
    json only = root;
    if (const json* streams = member(root, "streams")) {
        json subtitles = json::array();
        for (const json& stream : *streams)
            if (stringMember(stream, "codec_type") == "subtitle")
                subtitles.push_back(stream);
        only["streams"] = std::move(subtitles);
    }
    return only;
}

/// Parses a report, handing its root object to `read`; every shape but the expected one is
/// `ShellError::unreadable` with ffprobe's name.
template <typename Read> auto readReport(std::string_view report, Read read) {
    try {
        const json root = json::parse(report);
        if (!root.is_object())
            throw Unreadable{};
        return read(root);
    } catch (const Unreadable&) {
        throw ShellError::unreadable("ffprobe", "No pude leer la salida de ffprobe.");
    } catch (const json::exception&) {
        throw ShellError::unreadable("ffprobe", "No pude leer la salida de ffprobe.");
    }
}

} // namespace

namespace ProbeReport {

MediaInfo readInfo(std::string_view report, const fs::path& path) {
    return readReport(report, [&](const json& root) { return infoIn(root, path); });
}

MediaProbe readFull(std::string_view report, const fs::path& path) {
    return readReport(report, [&](const json& root) {
        MediaProbe probed;
        probed.streams = streamsIn(root, &readAnyStream);
        probed.info = infoIn(withSubtitleStreamsOnly(root), path);
        if (const json* format = objectMember(root, "format")) {
            probed.formatName = stringMember(*format, "format_name").value_or("");
            probed.startTime =
                FFmpeg::microseconds(stringMember(*format, "start_time").value_or("")).value_or(0);
        }
        return probed;
    });
}

std::vector<MediaStream> readStreams(std::string_view report) {
    return readReport(report, [](const json& root) { return streamsIn(root, &readAnyStream); });
}

} // namespace ProbeReport
} // namespace TalvoKit
