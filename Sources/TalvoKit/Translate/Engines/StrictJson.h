#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Strict reading of the JSON bodies the services answer with. A key that is absent or null
/// counts as absent; a key that is present with another JSON type throws
/// `nlohmann::json::type_error`, which makes the whole body undecodable. The `check…` verbs only
/// check; the others check and return what they read.
namespace TalvoKit::StrictJson {

using Json = nlohmann::json;

/// Parses the body; throws `nlohmann::json::parse_error` when it is not JSON and
/// `nlohmann::json::type_error` when it is not an object.
Json parseObject(std::string_view body);
/// `value`, after checking that it is an object (`what` names it in the error).
const Json& asObject(const Json& value, std::string_view what);
/// Throws `nlohmann::json::type_error` unless `value` is an object.
void checkObject(const Json& value, std::string_view what);
const Json* optionalObject(const Json& object, std::string_view key);
const Json* optionalArray(const Json& object, std::string_view key);
std::optional<std::string> optionalString(const Json& object, std::string_view key);
std::optional<long long> optionalInteger(const Json& object, std::string_view key);
/// Throws unless `key` is absent, null or an integer within 64 bits.
void checkOptionalInteger(const Json& object, std::string_view key);
std::string requiredString(const Json& object, std::string_view key);
/// Every element of an array of strings; throws when one is not a string.
std::vector<std::string> stringElements(const Json& array, std::string_view what);

} // namespace TalvoKit::StrictJson
