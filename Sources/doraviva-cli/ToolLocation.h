#pragma once

#include "TalvoKit/Media/FFmpeg.h"

#include <optional>

namespace DoravIVA {

/// Finds ffmpeg and ffprobe the way the application does: in the folder of the stored settings
/// when it holds both, else on the search path.
std::optional<TalvoKit::FFmpeg> locateTools();
/// The tools, or `ShellError::notFound` naming ffmpeg when they are missing.
const TalvoKit::FFmpeg& requireTools(const std::optional<TalvoKit::FFmpeg>& tools);

} // namespace DoravIVA
