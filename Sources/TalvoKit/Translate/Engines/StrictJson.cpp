/*
 * Reads values out of parsed JSON and tells a missing key from one of the wrong type. The keyed
 * readers go through `present`, which folds absent and null into a null pointer, and then test the
 * type themselves, raising `wrongType` on a mismatch. Returned pointers and references look into
 * the caller's document, which must outlive them unchanged; strings and integers come back as
 * copies.
 */
#include "TalvoKit/Translate/Engines/StrictJson.h"

#include <limits>

namespace TalvoKit::StrictJson {
namespace {

// Never returns, so the code after a call may rely on the type just tested. It raises the
// library's own exception class, which lets one handler serve both kinds of refusal.
[[noreturn]] void wrongType(const Json& value, std::string_view key, std::string_view expected) {
    throw Json::type_error::create(302,
                                   "\"" + std::string(key) + "\" must be " + std::string(expected) +
                                       ", but is " + value.type_name(),
                                   &value);
}

// The library's `find` gives `end()` on a value that is not an object, so such a value reads as
// having no keys.
const Json* present(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

} // namespace

Json parseObject(std::string_view body) {
    Json parsed = Json::parse(body);
    checkObject(parsed, "the body");
    return parsed;
}

const Json& asObject(const Json& value, std::string_view what) {
    if (!value.is_object())
        throw Json::type_error::create(
            302, std::string(what) + " must be an object, but is " + value.type_name(), &value);
    return value;
}

void checkObject(const Json& value, std::string_view what) {
    asObject(value, what);
}

const Json* optionalObject(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value != nullptr && !value->is_object())
        wrongType(*value, key, "an object");
    return value;
}

const Json* optionalArray(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value != nullptr && !value->is_array())
        wrongType(*value, key, "an array");
    return value;
}

std::optional<std::string> optionalString(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        wrongType(*value, key, "a string");
    return value->get<std::string>();
}

std::optional<long long> optionalInteger(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    if (value == nullptr)
        return std::nullopt;
    // A number written as 3.0 is stored as floating point and is refused here, whole or not.
    if (!value->is_number_integer())
        wrongType(*value, key, "an integer");
    // The library stores parsed non-negative integers as unsigned, and `is_number_integer` accepts
    // those too. 9223372036854775807 passes, while 9223372036854775808 is refused here because it
    // does not fit the `long long` returned below.
    if (value->is_number_unsigned() &&
        value->get<unsigned long long>() >
            static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        wrongType(*value, key, "an integer within 64 bits");
    return value->get<long long>();
}

void checkOptionalInteger(const Json& object, std::string_view key) {
    optionalInteger(object, key);
}

std::string requiredString(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
    // A null value is also reported as not found, since `present` does not tell the two apart.
    if (value == nullptr)
        throw Json::out_of_range::create(403, "key \"" + std::string(key) + "\" not found", &object);
    if (!value->is_string())
        wrongType(*value, key, "a string");
    return value->get<std::string>();
}

std::vector<std::string> stringElements(const Json& array, std::string_view what) {
    std::vector<std::string> strings;
    strings.reserve(array.size());
    for (const Json& element : array) {
        // The error gives the type of the offending element, not that of the array.
        if (!element.is_string())
            wrongType(element, what, "an array of strings");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

} // namespace TalvoKit::StrictJson
