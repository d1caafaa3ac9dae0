/*
 * Measures a cue line by line through LineBreaker, so line feeds add nothing, and divides that
 * count by the time shown.
 */
#include "TalvoKit/Subtitles/ReadingSpeed.h"

#include "TalvoKit/Subtitles/LineBreaker.h"

#include <cmath>

namespace TalvoKit::ReadingSpeed {

std::size_t characters(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        count += LineBreaker::visibleLength(text.substr(start, end - start));
        // Steps past the line feed; after the last line this exceeds the size, which ends the
        // loop.
        start = end + 1;
    }
    return count;
}

std::optional<double> of(std::string_view text, double seconds) {
    // Written negated so that NaN is refused too.
    if (!(seconds > 0))
        return std::nullopt;
    return static_cast<double>(characters(text)) / seconds;
}

std::size_t budget(double seconds, double limit) {
    if (!(seconds > 0) || !(limit > 0))
        return 0;
    // Rounds down to stay within the limit: 2.5 s at 17 gives 42, not 43.
    return static_cast<std::size_t>(std::floor(seconds * limit));
}

std::string described(double speed) {
    // Rounding before the split lets tenths carry: 16.96 becomes 170, then "17".
    const auto tenths = static_cast<long long>(std::llround(speed * 10));
    const std::string whole = std::to_string(tenths / 10);
    return tenths % 10 == 0 ? whole : whole + "," + std::to_string(tenths % 10);
}

} // namespace TalvoKit::ReadingSpeed
