#pragma once

#include "TalvoKit/Platform/Http.h"

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// What the HTTP engines and the model listings share: address handling, error details and a
/// strict reader for the JSON bodies the services answer with.
namespace TalvoKit::HttpEngineSupport {

using Json = nlohmann::json;

/// The address with every space and "/" removed from both ends, so that a path can be appended
/// with exactly one "/".
std::string trimmedBaseURL(std::string_view address);

/// Whether the address is an absolute http:// or https:// address with a host, made only of
/// printable ASCII characters that an address may hold literally.
bool isValidURL(std::string_view address);

/// A text for one path segment: every byte but ASCII letters, digits, "-", ".", "_" and "~" is
/// percent-encoded, so that the text cannot reach into the query, the fragment or another
/// segment.
std::string pathSegment(std::string_view text);

/// An error body as shown in a message: decoded as UTF-8 with repair, every occurrence of
/// `secret` masked, and cut to its first `count` characters.
std::string detail(std::string_view body, std::size_t count, std::string_view secret);

/// `text` with every occurrence of `secret` replaced by "***", so that a key that a service
/// echoes in its error never reaches a message; keys shorter than 8 bytes are left alone.
std::string masked(std::string text, std::string_view secret);

/// The identifiers sorted by code point (plain, case-sensitive comparison).
std::vector<std::string> sortedByCodePoint(std::vector<std::string> identifiers);

/// A JSON POST of `body`, serialized compactly, with "Content-Type: application/json" ahead of
/// the other headers. Serialization errors (text that is not UTF-8) are passed on.
Http::Request jsonPost(std::string url, Http::Headers headers, const Json& body, double timeout);

/// A GET without body with the given headers.
Http::Request get(std::string url, Http::Headers headers, double timeout);

/// Whether curl produced a real HTTP status at all.
bool isHTTPStatus(int status);

// Strict reading of a parsed body. A key that is absent or null counts as absent; a key that is
// present with another JSON type throws `nlohmann::json::type_error`, which makes the whole body
// undecodable.

/// Parses the body; throws `nlohmann::json::parse_error` when it is not JSON and
/// `nlohmann::json::type_error` when it is not an object.
Json parseObject(std::string_view body);
/// Throws `nlohmann::json::type_error` unless `value` is an object.
const Json& requireObject(const Json& value, std::string_view what);
const Json* optionalObject(const Json& object, std::string_view key);
const Json* optionalArray(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<long long> optionalInteger(const Json& object, std::string_view key);
std::string requiredString(const Json& object, std::string_view key);
/// Every element of an array of strings; throws when one is not a string.
std::vector<std::string> stringElements(const Json& array, std::string_view what);

} // namespace TalvoKit::HttpEngineSupport
