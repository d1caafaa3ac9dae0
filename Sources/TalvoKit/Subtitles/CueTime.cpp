/*
 * Reads a written cue time by cutting it at two colons and an optional comma or point, then
 * passing each field through one strict digit parser. One bad field makes the whole time
 * unreadable, which a duration turns into 0.
 */
#include "TalvoKit/Subtitles/CueTime.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <charconv>
#include <string>

namespace TalvoKit::CueTime {
namespace {

/// The whole of `text` as a number of decimal digits, none when anything else is there.
std::optional<long long> digits(std::string_view text) {
    // Twelve digits at most keep the value far from overflow and exact as a double.
    long long value = 0;
    // from_chars takes a leading minus, which no field of a time may have.
    if (text.empty() || text.size() > 12 || text.front() == '-')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops without error at the first non-digit, so "12a" is refused only by the end
    // check.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

} // namespace

std::optional<double> seconds(std::string_view time) {
    const std::string trimmed = Text::trimmedBlanks(time);
    const std::string_view text = trimmed;
    const std::size_t first = text.find(':');
    // A missing first colon is carried into `second`, so one test covers both.
    const std::size_t second = first == std::string_view::npos ? first : text.find(':', first + 1);
    if (second == std::string_view::npos)
        return std::nullopt;
    const std::size_t point = text.find_first_of(",.", second + 1);
    const auto hours = digits(text.substr(0, first));
    const auto minutes = digits(text.substr(first + 1, second - first - 1));
    const auto whole =
        digits(text.substr(second + 1, point == std::string_view::npos ? point : point - second - 1));
    if (!hours || !minutes || !whole)
        return std::nullopt;
    double fraction = 0;
    if (point != std::string_view::npos) {
        const auto part = text.substr(point + 1);
        const auto value = digits(part);
        if (!value)
            return std::nullopt;
        // The digits written set the scale: "5" gives 0.5, "05" gives 0.05.
        double scale = 1;
        for (std::size_t i = 0; i < part.size(); ++i)
            scale *= 10;
        fraction = static_cast<double>(*value) / scale;
    }
    // "1:02:03,500" gives 3600 + 120 + 3 + 0.5 = 3723.5.
    return static_cast<double>(*hours) * 3600 + static_cast<double>(*minutes) * 60 +
           static_cast<double>(*whole) + fraction;
}

double duration(std::string_view start, std::string_view end) {
    const auto from = seconds(start);
    const auto to = seconds(end);
    return from && to ? std::max(0.0, *to - *from) : 0.0;
}

} // namespace TalvoKit::CueTime
