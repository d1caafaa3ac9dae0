/*
 * Turns translation progress reports into a remaining time and words it for display. The first
 * report only sets the starting point, and the pace is the average since then. Reports that bring
 * no new lines leave the estimate as it was.
 */
#include "TalvoKit/Job/TimeLeftEstimate.h"

#include <algorithm>
#include <cmath>

namespace TalvoKit {

void TimeLeftEstimate::record(const TranslationProgress& progress, Clock::time_point now) {
    if (!start_) {
        start_ = now;
        doneAtStart_ = lastDone_ = progress.done;
        return;
    }
    if (progress.done <= lastDone_)
        return; // a change of waits, not an answer: the pace is what it was
    lastDone_ = progress.done;
    ++answers_;
    const double elapsed = std::chrono::duration<double>(now - *start_).count();
    const int settled = progress.done - doneAtStart_;
    if (answers_ < answersNeeded || progress.done >= progress.total || elapsed <= 0) {
        remaining_ = progress.done >= progress.total ? std::nullopt : remaining_;
        return;
    }
    // The count has passed lastDone_, so settled is at least 1. From 10 lines done at the start to
    // 40 of 100 after 60 s is 2 s a line, which leaves 120 s.
    const double perLine = elapsed / settled;
    remaining_ =
        std::chrono::seconds(static_cast<long long>(std::ceil(perLine * (progress.total - progress.done))));
}

std::string TimeLeftEstimate::describe(std::chrono::seconds remaining) {
    const long long seconds = remaining.count();
    // Rounds up: 41 s shows as 50 s, while 51 s becomes 60 and is told in minutes.
    const long long tens = (seconds + 9) / 10 * 10;
    // Rounds to the nearest minute, so 3570 s already counts as 60 and reads "~1 h".
    const long long minutes = std::max((seconds + 30) / 60, 1LL);
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on "literal" + temporary string.
    std::string text = "~";
    if (tens < 60) {
        text += std::to_string(std::max(tens, 10LL));
        text += " s";
    } else if (minutes < 60) {
        text += std::to_string(minutes);
        text += " min";
    } else {
        text += std::to_string(minutes / 60);
        text += " h";
        if (minutes % 60 > 0) {
            text += ' ';
            text += std::to_string(minutes % 60);
            text += " min";
        }
    }
    text += " restantes";
    return text;
}

} // namespace TalvoKit
