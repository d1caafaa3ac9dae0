#include "DoravIVA/Model/Format.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

namespace DoravIVA::Format {
namespace {

template <typename... Values> std::string printed(const char* format, Values... values) {
    std::array<char, 64> buffer{};
    const int length = std::snprintf(buffer.data(), buffer.size(), format,
                                     values...); // NOLINT(cppcoreguidelines-pro-type-vararg)
    return {buffer.data(), static_cast<size_t>(std::max(length, 0))};
}

} // namespace

std::string duration(std::optional<double> seconds) {
    if (!seconds || !std::isfinite(*seconds) || *seconds <= 0)
        return "—";
    // Clamped so that the whole-second count fits the printf conversions below.
    const auto total = static_cast<int>(std::min(std::round(*seconds), 2e9));
    if (total < 3600)
        return printed("%d:%02d", total / 60, total % 60);
    return printed("%d:%02d:%02d", total / 3600, (total % 3600) / 60, total % 60);
}

std::string elapsed(double seconds) {
    if (seconds < 60)
        return printed("%.0f s", seconds);
    double minutes = std::floor(std::trunc(seconds) / 60);
    double remainder = std::fmod(seconds, 60);
    // 119.6 s would otherwise read "1 min 60 s"; printf rounds like nearbyint does.
    if (std::nearbyint(remainder) >= 60) {
        minutes += 1;
        remainder = 0;
    }
    return printed("%.0f min %.0f s", minutes, remainder);
}

} // namespace DoravIVA::Format
