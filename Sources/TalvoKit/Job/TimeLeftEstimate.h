#pragma once

#include "TalvoKit/Translate/TranslationProgress.h"

#include <chrono>
#include <optional>
#include <string>

namespace TalvoKit {

/// How long a translation still needs, from the pace at which its lines have come back so far.
/// Fed the translator's progress reports as they arrive; lines settled before the first report
/// (cached or with nothing to translate) do not count towards the pace.
class TimeLeftEstimate {
public:
    using Clock = std::chrono::steady_clock;

    /// Reports that must have brought lines back before the pace is worth an estimate: the first
    /// answers of a run come back together and say little on their own.
    static constexpr int answersNeeded = 3;

    /// Notes a report received at `now`; the first one starts the clock.
    void record(const TranslationProgress& progress, Clock::time_point now);

    /// The time left, once enough answers came back; none before, and none once all is done.
    std::optional<std::chrono::seconds> remaining() const { return remaining_; }

    /// "~3 min restantes": tens of seconds under a minute, whole minutes under an hour, then
    /// hours and minutes.
    static std::string describe(std::chrono::seconds remaining);

private:
    std::optional<Clock::time_point> start_;
    int doneAtStart_ = 0;
    int lastDone_ = 0;
    int answers_ = 0;
    std::optional<std::chrono::seconds> remaining_;
};

} // namespace TalvoKit
