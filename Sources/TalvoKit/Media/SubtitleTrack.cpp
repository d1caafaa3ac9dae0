#include "TalvoKit/Media/SubtitleTrack.h"

#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>

namespace TalvoKit {
namespace {

template <size_t N> bool contains(const std::array<std::string_view, N>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

/// `text` between `open` and `close`. Built by appending: GCC 12 misreads a literal + string
/// concatenation in optimised builds (-Wrestrict false positive).
std::string enclosed(std::string_view open, std::string_view text, std::string_view close) {
    std::string out(open);
    out += text;
    out += close;
    return out;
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
    std::vector<std::string> pieces = {enclosed("#", std::to_string(index), ""), codec, languageName()};
    if (!title.empty())
        pieces.push_back(enclosed("«", title, "»"));
    if (const auto labels = flags(); !labels.empty())
        pieces.push_back(enclosed("[", Text::joined(labels, ", "), "]"));
    if (frameCount)
        pieces.push_back(enclosed("(", std::to_string(*frameCount), " eventos)"));
    if (encoding)
        pieces.push_back(*encoding);
    return Text::joined(pieces, "  ");
}

} // namespace TalvoKit
