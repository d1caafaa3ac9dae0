#include "TalvoKit/Job/CueFitting.h"

#include "TalvoKit/Subtitles/ReadingSpeed.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>

namespace TalvoKit {

CueFitting::CueFitting(LineLimits limits, bool rebreak, double speedLimit,
                       std::vector<std::string> protectedPhrases)
    : breaker_(limits, std::move(protectedPhrases)), rebreak_(rebreak), speedLimit_(speedLimit) {}

void CueFitting::noteLayouts(std::vector<CueLayout> layouts) {
    layouts_ = std::move(layouts);
}

std::size_t CueFitting::runsOf(std::size_t count) {
    return std::clamp<std::size_t>(count / cuesPerThread, 1, maxThreads);
}

void CueFitting::inRuns(std::size_t count, const RunWork& work) {
    const std::size_t runs = runsOf(count);
    const auto doRun = [&](std::size_t run) { work(run, count * run / runs, count * (run + 1) / runs); };
    std::vector<std::future<void>> others;
    for (std::size_t run = 1; run < runs; ++run)
        others.push_back(std::async(std::launch::async, doRun, run));
    doRun(0);
    for (auto& other : others)
        other.get();
}

void CueFitting::rebreak(std::vector<std::string>& translations,
                         const std::vector<std::string>& sources) const {
    if (!rebreak_)
        return;
    inRuns(std::min(translations.size(), sources.size()),
           [&](std::size_t /*run*/, std::size_t from, std::size_t to) {
               for (std::size_t i = from; i < to; ++i)
                   rebreakCue(translations[i], sources[i], i);
           });
}

void CueFitting::rebreakCue(std::string& translation, const std::string& source, std::size_t position) const {
    // A source over the limits was set that way on purpose (a song, a sign), and a layout that
    // positions the cue or wraps it itself owns its breaks.
    if (breaker_.fits(translation) || (position < layouts_.size() && !layouts_[position].rebreakable) ||
        !breaker_.fits(source))
        return;
    translation = breaker_.rebreak(translation);
}

std::vector<CueFitting::FastCue> CueFitting::tooFast(const std::vector<std::string>& translations) const {
    const std::size_t count = std::min(translations.size(), layouts_.size());
    // The runs measure every cue in place; the fast ones are then gathered in document order
    // into a list of their exact size, which for a long film may hold most of its cues.
    std::vector<double> speeds(count);
    inRuns(count, [&](std::size_t /*run*/, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            speeds[i] = ReadingSpeed::of(translations[i], layouts_[i].seconds).value_or(0);
    });
    // Compared as shown, with one decimal: a cue told "17,0" is not above 17.
    const auto isFast = [&](double speed) { return std::round(speed * 10) > std::round(speedLimit_ * 10); };
    std::vector<FastCue> fast;
    fast.reserve(static_cast<std::size_t>(std::count_if(speeds.begin(), speeds.end(), isFast)));
    for (std::size_t i = 0; i < count; ++i)
        if (isFast(speeds[i]))
            fast.push_back({i, speeds[i], ReadingSpeed::budget(layouts_[i].seconds, speedLimit_)});
    return fast;
}

std::string CueFitting::warning(const FastCue& cue, double speedLimit) {
    return "Línea " + std::to_string(cue.position + 1) +
           " muy rápida para leer: " + ReadingSpeed::described(cue.speed) +
           " caracteres por segundo (el límite es " + ReadingSpeed::described(speedLimit) + ")";
}

} // namespace TalvoKit
