#pragma once

#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Media/SubtitleTrack.h"

#include <nlohmann/json.hpp>

/// The machine-readable forms the command line prints with --json.
namespace DoravIVA::JSONForm {

/// Every field of the track under its own name; `frameCount` is null when absent.
nlohmann::json track(const TalvoKit::SubtitleTrack& track);
/// The probe of one file with the automatic English pick.
nlohmann::json media(const TalvoKit::MediaInfo& info);
/// One line of JSON; invalid UTF-8 in names is replaced rather than refused.
std::string line(const nlohmann::json& value);

} // namespace DoravIVA::JSONForm
