#pragma once

#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Media/SubtitleTrack.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

/// The machine-readable forms the command line prints with --json.
namespace DoravIVA::JSONForm {

/// Every field of the track under its own name; `frameCount` is null when absent.
nlohmann::json track(const TalvoKit::SubtitleTrack& track);
/// The probe of one file with the automatic English pick.
nlohmann::json media(const TalvoKit::MediaInfo& info);
/// Puts a file name in `object` under `key`: as its text when it is UTF-8; otherwise as that text
/// with each invalid byte replaced by U+FFFD, and under `key` + "Base64" its exact bytes in
/// base64, so that a script can still find the file.
void putPath(nlohmann::json& object, const std::string& key, const std::filesystem::path& path);
/// One line of JSON; invalid UTF-8 in other texts is replaced rather than refused.
std::string line(const nlohmann::json& value);

} // namespace DoravIVA::JSONForm
