#include "TalvoKit/Translate/Engines/SecretMasking.h"

#include "TalvoKit/Platform/Text.h"

namespace TalvoKit::SecretMasking {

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

} // namespace TalvoKit::SecretMasking
