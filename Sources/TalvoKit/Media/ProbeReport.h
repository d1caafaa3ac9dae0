#pragma once

#include "TalvoKit/Media/MediaInfo.h"
#include "TalvoKit/Media/MediaProbe.h"
#include "TalvoKit/Media/MediaStream.h"

#include <filesystem>
#include <string_view>
#include <vector>

/// ffprobe's JSON reports, read strictly: a listed key with a value of the wrong JSON type makes
/// the whole report unreadable, and an unreadable report is `ShellError::failed` with ffprobe's
/// name. Outside input: these are what the fuzz target "probe" feeds.
namespace TalvoKit::ProbeReport {

/// The subtitle streams and the duration of `path`, from the report of `FFmpeg::inspect`.
/// `sizeBytes` is left at 0 for the caller to fill.
MediaInfo readInfo(std::string_view report, const std::filesystem::path& path);

/// What `FFmpeg::probe` tells, from its one report; the subtitle tracks are numbered among the
/// subtitle streams, as `readInfo` numbers them.
MediaProbe readFull(std::string_view report, const std::filesystem::path& path);

/// Every stream of the report of `FFmpeg::streams`, of any kind, in stream order.
std::vector<MediaStream> readStreams(std::string_view report);

} // namespace TalvoKit::ProbeReport
