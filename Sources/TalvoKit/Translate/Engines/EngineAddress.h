#pragma once

#include <string>
#include <string_view>

/// The service addresses the HTTP engines are given: trimmed, checked and extended safely.
namespace TalvoKit::EngineAddress {

/// The address with every space and "/" removed from both ends, so that a path can be appended
/// with exactly one "/".
std::string trimmedBaseURL(std::string_view address);

/// Whether the address is an absolute http:// or https:// address with a host and no user name or
/// password in it, made only of printable ASCII characters that an address may hold literally.
bool isValidURL(std::string_view address);

/// Whether the address keeps what travels to it private: https://, or http:// to this machine
/// (localhost, 127.x.x.x, [::1]).
bool isPrivateTransport(std::string_view address);

/// Whether the address names a user or a password before its host ("https://user:key@host").
bool hasUserInfo(std::string_view address);

/// The address with the user name and password before its host left out.
std::string withoutUserInfo(std::string_view address);

/// Why such an address is refused, for every place that takes one to add where the key goes.
inline constexpr std::string_view userInfoRefusal =
    "La dirección no puede llevar usuario ni clave («usuario:clave@»)";

/// A text for one path segment: every byte but ASCII letters, digits, "-", ".", "_" and "~" is
/// percent-encoded, so that the text cannot reach into the query, the fragment or another
/// segment.
std::string pathSegment(std::string_view text);

} // namespace TalvoKit::EngineAddress
