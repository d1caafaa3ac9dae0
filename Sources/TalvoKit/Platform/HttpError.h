#pragma once

#include <stdexcept>
#include <string>

namespace TalvoKit {

/// A transport failure of the HTTP client: no connection, refused, time limit, unresolved host,
/// malformed address, broken TLS. `what()` is libcurl's own description of what went wrong; it
/// never holds the request's path, query or headers. A platform failure, so it does not derive
/// from `Error`. A response with any status, even 500, is not an `HttpError`.
class HttpError : public std::runtime_error {
public:
    HttpError(int curlCode, const std::string& description);

    /// libcurl's `CURLcode` for the failure (for example 7 for "could not connect", 28 for a
    /// time limit).
    int curlCode() const noexcept { return code; }

    /// Whether the response was refused for its size: repeating the request would only fetch the
    /// same flood again.
    bool isOversizedResponse() const noexcept;

    /// Whether the response's body stopped coming, or came too slowly (`Http::Request`'s stall
    /// limit); `what()` then says so in Spanish.
    bool isStall() const noexcept;

    /// Whether no connection could be made at all: nothing listens at the address, or its host
    /// name does not resolve. Any other failure happened on a connection that was made.
    bool isNoConnection() const noexcept;

private:
    int code;
};

} // namespace TalvoKit
