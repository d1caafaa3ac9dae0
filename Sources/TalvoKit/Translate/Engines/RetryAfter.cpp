/*
 * Turns a Retry-After header into a whole number of seconds to wait. requestedBy lets two statuses
 * through and hands the header value to parse, which tries a plain number first and then three
 * date layouts. A date is split into words, checked piece by piece and joined into a time point by
 * instant; a piece that does not fit makes the value unreadable, which is an empty optional and
 * not a wait of zero. The functions share no state, and only requestedBy reads the clock.
 */
#include "TalvoKit/Translate/Engines/RetryAfter.h"

#include <algorithm>
#include <array>
#include <vector>

namespace TalvoKit::RetryAfter {
namespace {

using namespace std::chrono;

/// Far beyond any wait we would sit through; keeps absurd numbers from overflowing.
constexpr long long longestReadable = 1'000'000'000;

/// Decimal digits only, between `fewest` and `most` of them.
std::optional<long long> digits(std::string_view text, std::size_t fewest, std::size_t most) {
    if (text.size() < fewest || text.size() > most)
        return std::nullopt;
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return std::nullopt;
        // Clamping at each digit keeps the product small however long the text is: for
        // "99999999999" the tenth digit gives 9,999,999,999, cut to 1,000,000,000, and the
        // eleventh is cut to the same value.
        value = std::min(value * 10 + (c - '0'), longestReadable);
    }
    return value;
}

// Empty fields are dropped, so the two spaces in "Sun Nov  6 08:49:37 1994" still give five words.
// The views point into `text`, which must outlive them.
std::vector<std::string_view> fields(std::string_view text, char separator) {
    std::vector<std::string_view> found;
    while (!text.empty()) {
        const auto end = text.find(separator);
        if (const auto field = text.substr(0, end); !field.empty())
            found.push_back(field);
        // Leaving here is essential: npos + 1 wraps to 0, so nothing would be removed and the loop
        // would not end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return found;
}

// Only the spelling is checked, with case; whether the day fits the date is not.
bool isDayName(std::string_view name, bool full) {
    static constexpr std::array<std::string_view, 7> shortNames = {"Mon", "Tue", "Wed", "Thu",
                                                                   "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 7> fullNames = {
        "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday", "Sunday"};
    const auto& names = full ? fullNames : shortNames;
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::optional<unsigned> monthNumber(std::string_view name) {
    static constexpr std::array<std::string_view, 12> names = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const auto* const found = std::find(names.begin(), names.end(), name);
    if (found == names.end())
        return std::nullopt;
    return static_cast<unsigned>(found - names.begin()) + 1;
}

/// "hh:mm:ss" as the time since midnight.
std::optional<seconds> timeOfDay(std::string_view text) {
    const auto parts = fields(text, ':');
    if (parts.size() != 3)
        return std::nullopt;
    const auto hour = digits(parts[0], 2, 2);
    const auto minute = digits(parts[1], 2, 2);
    const auto second = digits(parts[2], 2, 2);
    // Second 60 admits a leap second: 23:59:60 becomes 86,400 seconds, midnight of the next day.
    if (!hour || !minute || !second || *hour > 23 || *minute > 59 || *second > 60)
        return std::nullopt;
    return hours(*hour) + minutes(*minute) + seconds(*second);
}

std::optional<system_clock::time_point> instant(long long year, std::string_view monthName, long long day,
                                                std::string_view time) {
    const auto month = monthNumber(monthName);
    const auto sinceMidnight = timeOfDay(time);
    if (!month || !sinceMidnight)
        return std::nullopt;
    const year_month_day date{std::chrono::year(static_cast<int>(year)), std::chrono::month(*month),
                              std::chrono::day(static_cast<unsigned>(day))};
    // Catches days that pass the digit check but are not in the calendar, such as 31 Apr.
    if (!date.ok())
        return std::nullopt;
    return sys_days(date) + *sinceMidnight;
}

/// A two-digit year is the one nearest to now that is not more than 50 years ahead.
long long fullYear(long long twoDigits, system_clock::time_point now) {
    const long long current = static_cast<int>(year_month_day(floor<days>(now)).year());
    // With now in 2025, "30" gives 2030, while "94" gives 2094, which is past 2075 and so becomes
    // 1994.
    long long year = current / 100 * 100 + twoDigits;
    if (year > current + 50)
        year -= 100;
    return year;
}

std::optional<system_clock::time_point> httpDate(std::string_view text, system_clock::time_point now) {
    const auto words = fields(text, ' ');
    if (words.empty())
        return std::nullopt;
    // The trailing comma tells the first two layouts from asctime, which has none.
    if (words[0].size() > 1 && words[0].back() == ',') {
        const std::string_view dayName = words[0].substr(0, words[0].size() - 1);
        // IMF-fixdate: Sun, 06 Nov 1994 08:49:37 GMT
        if (words.size() == 6 && words[5] == "GMT" && isDayName(dayName, false)) {
            const auto day = digits(words[1], 2, 2);
            const auto year = digits(words[3], 4, 4);
            if (day && year)
                return instant(*year, words[2], *day, words[4]);
        }
        // RFC 850: Sunday, 06-Nov-94 08:49:37 GMT
        if (words.size() == 4 && words[3] == "GMT" && isDayName(dayName, true)) {
            const auto date = fields(words[1], '-');
            if (date.size() != 3)
                return std::nullopt;
            const auto day = digits(date[0], 2, 2);
            const auto year = digits(date[2], 2, 2);
            if (day && year)
                return instant(fullYear(*year, now), date[1], *day, words[2]);
        }
        return std::nullopt;
    }
    // asctime: Sun Nov  6 08:49:37 1994
    if (words.size() == 5 && isDayName(words[0], false)) {
        // This layout pads the day with a space, not a zero, so one digit is enough.
        const auto day = digits(words[2], 1, 2);
        const auto year = digits(words[4], 4, 4);
        if (day && year)
            return instant(*year, words[1], *day, words[3]);
    }
    return std::nullopt;
}

std::string_view withoutSurroundingBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

} // namespace

std::optional<seconds> parse(std::string_view value, system_clock::time_point now) {
    value = withoutSurroundingBlanks(value);
    // The upper limit is the text's own length, so a number of any length is read; an empty value
    // fails the minimum of one digit.
    if (const auto delay = digits(value, 1, value.size()))
        return seconds(*delay);
    if (const auto date = httpDate(value, now)) {
        if (*date <= now)
            return seconds(0);
        // Rounding up keeps the wait from ending before the date: 1.2 seconds left become 2.
        return ceil<seconds>(*date - now);
    }
    return std::nullopt;
}

std::optional<seconds> requestedBy(const Http::Response& response) {
    // The header is ignored on any other status, even when it is present.
    if (response.status != 429 && response.status != 503)
        return std::nullopt;
    const auto value = response.header("Retry-After");
    return value ? parse(*value, system_clock::now()) : std::nullopt;
}

} // namespace TalvoKit::RetryAfter
