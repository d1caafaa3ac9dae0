#include "TalvoKit/Job/CueFitting.h"

#include "TalvoKit/Subtitles/ReadingSpeed.h"

#include <cmath>

namespace TalvoKit {

CueFitting::CueFitting(LineLimits limits, bool rebreak, double speedLimit,
                       std::vector<std::string> protectedPhrases)
    : breaker_(limits, std::move(protectedPhrases)), rebreak_(rebreak), speedLimit_(speedLimit) {}

void CueFitting::noteLayouts(std::vector<CueLayout> layouts) {
    layouts_ = std::move(layouts);
}

void CueFitting::rebreak(std::vector<std::string>& translations,
                         const std::vector<std::string>& sources) const {
    if (!rebreak_)
        return;
    for (std::size_t i = 0; i < translations.size() && i < sources.size(); ++i) {
        // A source over the limits was set that way on purpose (a song, a sign), and a layout
        // that positions the cue or wraps it itself owns its breaks.
        if (breaker_.fits(translations[i]) || (i < layouts_.size() && !layouts_[i].rebreakable) ||
            !breaker_.fits(sources[i]))
            continue;
        translations[i] = breaker_.rebreak(translations[i]);
    }
}

std::vector<CueFitting::FastCue> CueFitting::tooFast(const std::vector<std::string>& translations) const {
    std::vector<FastCue> fast;
    for (std::size_t i = 0; i < translations.size() && i < layouts_.size(); ++i) {
        const auto speed = ReadingSpeed::of(translations[i], layouts_[i].seconds);
        // Compared as shown, with one decimal: a cue told "17,0" is not above 17.
        if (speed && std::round(*speed * 10) > std::round(speedLimit_ * 10))
            fast.push_back({i, *speed, ReadingSpeed::budget(layouts_[i].seconds, speedLimit_)});
    }
    return fast;
}

std::string CueFitting::warning(const FastCue& cue) const {
    return "Línea " + std::to_string(cue.position + 1) +
           " muy rápida para leer: " + ReadingSpeed::described(cue.speed) +
           " caracteres por segundo (el límite es " + ReadingSpeed::described(speedLimit_) + ")";
}

} // namespace TalvoKit
