#include "TalvoKit/Translate/HttpEngineSupport.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <limits>

namespace TalvoKit::HttpEngineSupport {
namespace {

bool startsWithIgnoringASCIICase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i])
            return false;
    }
    return true;
}

// RFC 3986 unreserved and reserved characters plus "%": what an address holds literally.
bool isAddressCharacter(char c) {
    static constexpr std::string_view other = "-._~:/?#[]@!$&'()*+,;=%";
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           other.find(c) != std::string_view::npos;
}

[[noreturn]] void wrongType(const Json& value, std::string_view key, std::string_view expected) {
    throw Json::type_error::create(302,
                                   "\"" + std::string(key) + "\" must be " + std::string(expected) +
                                       ", but is " + value.type_name(),
                                   &value);
}

const Json* present(const Json& object, std::string_view key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        return nullptr;
    return &*found;
}

} // namespace

std::string trimmedBaseURL(std::string_view address) {
    const auto first = address.find_first_not_of(" /");
    if (first == std::string_view::npos)
        return {};
    const auto last = address.find_last_not_of(" /");
    return std::string(address.substr(first, last - first + 1));
}

bool isValidURL(std::string_view address) {
    std::size_t schemeLength = 0;
    if (startsWithIgnoringASCIICase(address, "https://"))
        schemeLength = 8;
    else if (startsWithIgnoringASCIICase(address, "http://"))
        schemeLength = 7;
    else
        return false;
    if (!std::all_of(address.begin(), address.end(), isAddressCharacter))
        return false;
    const std::string_view rest = address.substr(schemeLength);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    if (const auto at = authority.rfind('@'); at != std::string_view::npos)
        authority.remove_prefix(at + 1);
    std::string_view host = authority;
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos || close == 1)
            return false;
        const std::string_view afterHost = host.substr(close + 1);
        if (!afterHost.empty() && !afterHost.starts_with(':'))
            return false;
        authority = afterHost;
        host = host.substr(0, close + 1);
    } else {
        const auto colon = host.find(':');
        authority = colon == std::string_view::npos ? std::string_view() : host.substr(colon);
        host = host.substr(0, colon);
    }
    if (host.empty())
        return false;
    // What is left of the authority is ":" and the port, which must be digits when given.
    if (!authority.empty()) {
        const std::string_view port = authority.substr(1);
        if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return false;
    }
    return true;
}

std::string pathSegment(std::string_view text) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (const char c : text) {
        const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            encoded += c;
        } else {
            const auto byte = static_cast<unsigned char>(c);
            encoded += '%';
            encoded += hex[byte >> 4];
            encoded += hex[byte & 0x0F];
        }
    }
    return encoded;
}

std::string masked(std::string text, std::string_view secret) {
    // Real keys are long; masking a short one would only garble the service's words.
    if (secret.size() < 8)
        return text;
    for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
        text.replace(at, secret.size(), "***");
    return text;
}

std::string detail(std::string_view body, std::size_t count, std::string_view secret) {
    return Text::graphemePrefix(masked(Text::repairedUTF8(body), secret), count);
}

std::vector<std::string> sortedByCodePoint(std::vector<std::string> identifiers) {
    // UTF-8 byte order is code-point order.
    std::sort(identifiers.begin(), identifiers.end());
    return identifiers;
}

Http::Request jsonPost(std::string url, Http::Headers headers, const Json& body, double timeout) {
    headers.insert(headers.begin(), {"Content-Type", "application/json"});
    return {.method = "POST",
            .url = std::move(url),
            .headers = std::move(headers),
            .body = body.dump(),
            .timeout = std::chrono::duration<double>(timeout)};
}

Http::Request get(std::string url, Http::Headers headers, double timeout) {
    return {.method = "GET",
            .url = std::move(url),
            .headers = std::move(headers),
            .body = {},
            .timeout = std::chrono::duration<double>(timeout)};
}

bool isHTTPStatus(int status) {
    return status >= 100 && status <= 999;
}

Json parseObject(std::string_view body) {
    Json parsed = Json::parse(body);
    requireObject(parsed, "the body");
    return parsed;
}

const Json& requireObject(const Json& value, std::string_view what) {
    if (!value.is_object())
        throw Json::type_error::create(
            302, std::string(what) + " must be an object, but is " + value.type_name(), &value);
    return value;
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
    if (!value->is_number_integer())
        wrongType(*value, key, "an integer");
    if (value->is_number_unsigned() &&
        value->get<unsigned long long>() >
            static_cast<unsigned long long>(std::numeric_limits<long long>::max()))
        wrongType(*value, key, "an integer within 64 bits");
    return value->get<long long>();
}

std::string requiredString(const Json& object, std::string_view key) {
    const Json* value = present(object, key);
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
        if (!element.is_string())
            wrongType(element, what, "an array of strings");
        strings.push_back(element.get<std::string>());
    }
    return strings;
}

} // namespace TalvoKit::HttpEngineSupport
