#pragma once

#include <cstddef>
#include <string>
#include <string_view>

/// Keeps API keys out of every message: services sometimes echo the key they were sent.
namespace TalvoKit::SecretMasking {

/// `text` with every occurrence of `secret` replaced by "***", so that a key that a service
/// echoes in its error never reaches a message; keys shorter than 8 bytes are left alone.
std::string masked(std::string text, std::string_view secret);

/// An error body as shown in a message: decoded as UTF-8 with repair, every occurrence of
/// `secret` masked, and cut to its first `count` characters.
std::string detail(std::string_view body, std::size_t count, std::string_view secret);

} // namespace TalvoKit::SecretMasking
