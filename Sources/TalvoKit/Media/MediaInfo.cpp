#include "TalvoKit/Media/MediaInfo.h"

#include "TalvoKit/Media/Languages.h"

#include <algorithm>
#include <tuple>

namespace TalvoKit {
namespace {

/// Not forced before forced, not SDH before SDH, more events before fewer, earlier before
/// later. The event counts are compared crosswise instead of negated, which would overflow for
/// the smallest 64-bit count a file may state.
bool ranksBefore(const SubtitleTrack& a, const SubtitleTrack& b) {
    return std::make_tuple(a.forced, a.hearingImpaired, b.frameCount.value_or(0), a.relativeIndex) <
           std::make_tuple(b.forced, b.hearingImpaired, a.frameCount.value_or(0), b.relativeIndex);
}

} // namespace

MediaInfo::SpanishStatus MediaInfo::spanishStatus() const {
    bool anySpanish = false;
    for (const auto& track : tracks) {
        if (track.language != "spa")
            continue;
        anySpanish = true;
        if (!track.forced)
            return SpanishStatus::full;
    }
    return anySpanish ? SpanishStatus::forcedOnly : SpanishStatus::none;
}

std::optional<SubtitleTrack> MediaInfo::pickSource(std::string_view language) const {
    const auto candidatesIn = [&](std::string_view code) {
        std::vector<const SubtitleTrack*> found;
        for (const auto& track : tracks)
            if (track.language == code && track.isText())
                found.push_back(&track);
        return found;
    };
    auto candidates = candidatesIn(language);
    if (candidates.empty()) {
        candidates = candidatesIn(Languages::unknown);
        if (candidates.size() != 1)
            return std::nullopt;
    }
    const SubtitleTrack* best = candidates.front();
    for (const SubtitleTrack* candidate : candidates)
        if (ranksBefore(*candidate, *best))
            best = candidate;
    return *best;
}

std::string_view rawValue(MediaInfo::SpanishStatus status) {
    switch (status) {
    case MediaInfo::SpanishStatus::none:
        return "none";
    case MediaInfo::SpanishStatus::forcedOnly:
        return "forcedOnly";
    case MediaInfo::SpanishStatus::full:
        return "full";
    }
    return "none";
}

} // namespace TalvoKit
