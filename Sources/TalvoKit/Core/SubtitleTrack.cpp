#include "TalvoKit/Core/SubtitleTrack.h"

#include "TalvoKit/Core/Languages.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>

namespace TalvoKit {
namespace {

template <size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

} // namespace

bool SubtitleTrack::isText() const {
    return contains(textCodecs, codec);
}

bool SubtitleTrack::isBitmap() const {
    return contains(bitmapCodecs, codec);
}

std::string SubtitleTrack::preferredExtension() const {
    return codec == "ass" || codec == "ssa" ? ".ass" : ".srt";
}

std::string SubtitleTrack::languageName() const {
    return Languages::displayName(language);
}

std::vector<std::string> SubtitleTrack::flags() const {
    std::vector<std::string> labels;
    if (isDefault)
        labels.emplace_back("predeterminada");
    if (forced)
        labels.emplace_back("forzada");
    if (hearingImpaired)
        labels.emplace_back("SDH");
    if (isBitmap())
        labels.emplace_back("imagen");
    return labels;
}

std::string SubtitleTrack::summary() const {
    std::vector<std::string> pieces = {"#" + std::to_string(index), codec, languageName()};
    if (!title.empty())
        pieces.push_back("«" + title + "»");
    if (const auto labels = flags(); !labels.empty())
        pieces.push_back("[" + Text::joined(labels, ", ") + "]");
    if (frameCount)
        pieces.push_back("(" + std::to_string(*frameCount) + " eventos)");
    return Text::joined(pieces, "  ");
}

} // namespace TalvoKit
