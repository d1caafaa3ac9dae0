#include "doraviva-cli/JSONForm.h"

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
    };
}

json media(const MediaInfo& info) {
    json tracks = json::array();
    for (const auto& each : info.tracks)
        tracks.push_back(track(each));
    const auto pick = info.pickSource("eng");
    return {
        {"path", info.path.string()},
        {"duration", info.duration ? json(*info.duration) : json(nullptr)},
        {"sizeBytes", info.sizeBytes},
        {"spanishStatus", TalvoKit::rawValue(info.spanishStatus())},
        {"pick", pick ? json(pick->index) : json(nullptr)},
        {"tracks", tracks},
    };
}

std::string line(const json& value) {
    return value.dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace DoravIVA::JSONForm
