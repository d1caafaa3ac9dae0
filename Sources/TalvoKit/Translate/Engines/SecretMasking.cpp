#include "TalvoKit/Translate/Engines/SecretMasking.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <algorithm>
#include <exception>
#include <unordered_set>
#include <vector>

namespace TalvoKit::SecretMasking {
namespace {

/// The shortest run of a key that is masked where it appears.
constexpr std::size_t shortestRun = 8;

} // namespace

std::string masked(std::string text, std::string_view secret) {
    // Real keys are long; masking a short one would only garble the service's words.
    if (secret.size() < shortestRun)
        return text;
    // Every run of the text made of the key's 8-byte pieces is a piece of the key (a prefix the
    // service quotes, the key cut or repeated) and goes whole.
    std::unordered_set<std::string_view> pieces;
    for (std::size_t at = 0; at + shortestRun <= secret.size(); ++at)
        pieces.insert(secret.substr(at, shortestRun));
    std::vector<bool> secretByte(text.size(), false);
    bool any = false;
    for (std::size_t at = 0; at + shortestRun <= text.size(); ++at)
        if (pieces.contains(std::string_view(text).substr(at, shortestRun))) {
            std::fill_n(secretByte.begin() + static_cast<std::ptrdiff_t>(at), shortestRun, true);
            any = true;
        }
    if (!any)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (!secretByte[at]) {
            out.push_back(text[at]);
            continue;
        }
        out += "***";
        while (at + 1 < text.size() && secretByte[at + 1])
            ++at;
    }
    return out;
}

std::string detail(std::string_view body, std::size_t count, std::string_view secret) {
    return Text::graphemePrefix(masked(Text::repairedUTF8(body), secret), count);
}

void rethrowMasked(std::string_view secret) {
    const auto quotes = [&](const std::exception& error) {
        return masked(error.what(), secret) != error.what();
    };
    try {
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (const TranslationError& error) {
        if (quotes(error))
            throw error.withMessage(masked(error.what(), secret));
        throw;
    } catch (const HttpError& error) {
        if (quotes(error))
            throw HttpError(error.curlCode(), masked(error.what(), secret));
        throw;
    } catch (const std::exception& error) {
        if (quotes(error))
            throw TranslationError(masked(error.what(), secret), false);
        throw;
    }
}

} // namespace TalvoKit::SecretMasking
