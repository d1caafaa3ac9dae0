#include "doraviva-cli/JSONForm.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <cstdint>

namespace DoravIVA::JSONForm {
using nlohmann::json;
using TalvoKit::MediaInfo;
using TalvoKit::SubtitleTrack;

json track(const SubtitleTrack& track) {
    return {
        {"index", track.index},
        {"relativeIndex", track.relativeIndex},
        {"codec", track.codec},
        {"language", track.language},
        {"rawLanguage", track.rawLanguage},
        {"title", track.title},
        {"forced", track.forced},
        {"isDefault", track.isDefault},
        {"hearingImpaired", track.hearingImpaired},
        {"frameCount", track.frameCount ? json(*track.frameCount) : json(nullptr)},
        {"encoding", track.encoding ? json(*track.encoding) : json(nullptr)},
    };
}

namespace {

std::string base64(std::string_view bytes) {
    static constexpr std::string_view digits =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - at);
        std::uint32_t group = 0;
        for (std::size_t i = 0; i < 3; ++i)
            group = (group << 8) | (i < count ? static_cast<unsigned char>(bytes[at + i]) : 0U);
        for (std::size_t i = 0; i < 4; ++i)
            out += i <= count ? digits[(group >> (18 - 6 * i)) & 0x3F] : '=';
    }
    return out;
}

} // namespace

void putPath(json& object, const std::string& key, const std::filesystem::path& path) {
    const std::string& bytes = path.native();
    object[key] = TalvoKit::Text::repairedUTF8(bytes);
    if (!TalvoKit::Text::isUTF8(bytes))
        object[key + "Base64"] = base64(bytes);
}

json media(const MediaInfo& info) {
    json tracks = json::array();
    for (const auto& each : info.tracks)
        tracks.push_back(track(each));
    const auto pick = info.pickSource("eng");
    json form = {
        {"duration", info.duration ? json(*info.duration) : json(nullptr)},
        {"sizeBytes", info.sizeBytes},
        {"spanishStatus", TalvoKit::rawValue(info.spanishStatus())},
        {"pick", pick ? json(pick->index) : json(nullptr)},
        {"tracks", tracks},
    };
    putPath(form, "path", info.path);
    return form;
}

std::string line(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace DoravIVA::JSONForm
