#pragma once

#include "TalvoKit/Platform/Http.h"

#include <chrono>
#include <optional>
#include <string_view>

/// What a service means by its Retry-After header: how long to wait before asking again.
namespace TalvoKit::RetryAfter {

/// The wait a header value asks for at `now`: a number of seconds, or an HTTP date (the
/// IMF-fixdate form and the two obsolete forms HTTP still accepts) less `now`, rounded up. A
/// date already past asks for no wait. None for anything else.
std::optional<std::chrono::seconds> parse(std::string_view value, std::chrono::system_clock::time_point now);

/// The wait a rate-limited (429) or unavailable (503) response asks for; none for other statuses
/// and for a missing or unreadable header.
std::optional<std::chrono::seconds> requestedBy(const Http::Response& response);

} // namespace TalvoKit::RetryAfter
