#include "doraviva-cli/ToolLocation.h"

#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Platform/ShellError.h"

namespace DoravIVA {

std::optional<TalvoKit::FFmpeg> locateTools() {
    const std::string directory = Preferences().ffmpegDirectory();
    return TalvoKit::FFmpeg::locate(directory.empty() ? std::nullopt
                                                      : std::optional<std::filesystem::path>(directory));
}

const TalvoKit::FFmpeg& requireTools(const std::optional<TalvoKit::FFmpeg>& tools) {
    if (!tools)
        throw TalvoKit::ShellError::notFound("ffmpeg");
    return *tools;
}

} // namespace DoravIVA
