#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

/// A one-shot HTTP client over libcurl.
///
/// Every request of the process goes through one shared transfer engine, so connections (and
/// TLS sessions and resolved names) are reused across requests and across threads. Any number of
/// threads may call `send` at once; each call blocks its own thread until the whole response is
/// in memory. TLS peer and host verification are always on, redirects are never followed (the
/// caller sees the 3xx status) and nothing is ever logged.
namespace TalvoKit::Http {

/// The largest response body taken in: no answer we wait for comes near it, and a server
/// streaming without end must not fill our memory. (libcurl bounds the headers itself.)
inline constexpr std::size_t maximumResponseBytes = std::size_t{16} << 20;

/// Header lines in order; names as written, duplicates allowed.
using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    /// An HTTP method token such as "GET" or "POST".
    std::string method = "GET";
    /// An http:// or https:// address. Other schemes are refused.
    std::string url{};
    /// Sent exactly as given. libcurl adds only Host, Accept ("*/*" unless given here) and
    /// Content-Length for a body; no Content-Type is invented for a body that has none.
    Headers headers{};
    /// Request body bytes; sent (with Content-Length) whenever non-empty or the method is POST.
    std::string body{};
    /// Limit for the whole exchange, from connecting to the last byte of the response.
    std::chrono::duration<double> timeout = std::chrono::seconds(60);
    /// Once the body has begun, a response that brings fewer than `stallBytesPerSecond` bytes a
    /// second over any `stallWindow` has stalled and is ended: a body that trickles in, or stops
    /// half way, would otherwise hold the request until `timeout`. The wait before the first byte
    /// of the body (a model thinking) is not measured.
    std::chrono::duration<double> stallWindow = std::chrono::seconds(30);
    std::size_t stallBytesPerSecond = 16;

    bool operator==(const Request&) const = default;
};

struct Response {
    /// The HTTP status of the final response (never a 1xx interim one).
    int status = 0;
    /// The final response's header lines in order, names as the server wrote them.
    Headers headers{};
    std::string body{};

    /// The value of the first header with this name, compared without regard to ASCII case.
    std::optional<std::string> header(std::string_view name) const;

    bool operator==(const Response&) const = default;
};

/// Sends one request and returns the final response, whatever its status.
///
/// Throws `HttpError` with libcurl's description when no response arrives (no connection,
/// refused, time limit, unresolved host, malformed address, TLS failure, a body cut short), when
/// its body passes `maximumResponseBytes` (`HttpError::isOversizedResponse`) or when it stalls
/// (`HttpError::isStall`, described in our words). Throws
/// `CancellationError` when `stop` is requested: before the call nothing is sent; while the
/// request is pending it is abandoned and the call returns within a few milliseconds. Throws
/// `std::invalid_argument` for a method or header that is not a valid token or holds a line
/// break, before anything is sent.
Response send(const Request& request, const std::stop_token& stop = {});

} // namespace TalvoKit::Http
