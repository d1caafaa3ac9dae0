#pragma once

#include <string>
#include <string_view>

/// API keys live in the operating system's protected credential store, one item per provider,
/// under the service "com.doraviva.apikey" and the provider's id as account; never in the
/// preferences. No operation fails: a store that cannot be reached looks like an absent key.
namespace TalvoKit::Keychain {

/// Stores `value` as the key of `account`, replacing any earlier one; an empty value removes it.
void set(std::string_view value, std::string_view account);
/// The stored key, or the empty text when there is none or it cannot be read.
std::string get(std::string_view account);
/// Removes the key of `account`, if there is one.
void remove(std::string_view account);

inline constexpr std::string_view service = "com.doraviva.apikey";

} // namespace TalvoKit::Keychain
