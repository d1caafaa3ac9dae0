#include "ToolLocation.h"

#include "TalvoKit/Core/ShellError.h"

namespace DoravIVA {

std::optional<TalvoKit::FFmpeg> locateTools() {
    return TalvoKit::FFmpeg::locate(std::nullopt);
}

const TalvoKit::FFmpeg& requireTools(const std::optional<TalvoKit::FFmpeg>& tools) {
    if (!tools)
        throw TalvoKit::ShellError::notFound("ffmpeg");
    return *tools;
}

} // namespace DoravIVA
