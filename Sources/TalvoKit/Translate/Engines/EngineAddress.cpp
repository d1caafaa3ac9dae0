#include "TalvoKit/Translate/Engines/EngineAddress.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace TalvoKit::EngineAddress {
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

/// Where the user info of an address begins and how long it is with its "@"; none without one.
std::optional<std::pair<std::size_t, std::size_t>> userInfoSpan(std::string_view address) {
    const auto scheme = address.find("://");
    const std::size_t begin = scheme == std::string_view::npos ? 0 : scheme + 3;
    const std::string_view authority = address.substr(begin, address.find_first_of("/?#", begin) - begin);
    // The last "@" ends it: a password may hold one, a host never does.
    const auto at = authority.rfind('@');
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::pair{begin, at + 1};
}

} // namespace

bool isPrivateTransport(std::string_view address) {
    if (startsWithIgnoringASCIICase(address, "https://"))
        return true;
    if (!startsWithIgnoringASCIICase(address, "http://"))
        return false;
    const std::string_view rest = address.substr(7);
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    const std::string_view name =
        host.starts_with('[') ? host.substr(0, host.find(']') + 1) : host.substr(0, host.find(':'));
    return startsWithIgnoringASCIICase(name, "localhost") ? name.size() == 9
                                                          : name.starts_with("127.") || name == "[::1]";
}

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
    if (hasUserInfo(address))
        return false;
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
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

bool hasUserInfo(std::string_view address) {
    return userInfoSpan(address).has_value();
}

std::string withoutUserInfo(std::string_view address) {
    std::string result(address);
    if (const auto span = userInfoSpan(address))
        result.erase(span->first, span->second);
    return result;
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

} // namespace TalvoKit::EngineAddress
