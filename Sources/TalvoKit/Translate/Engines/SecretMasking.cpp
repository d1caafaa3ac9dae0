/*
 * Swaps a key found in a text for asterisks, and does the same to the message of an error in
 * flight. Both detail and rethrowMasked rely on masked, so its minimum key length holds for them
 * too.
 */
#include "TalvoKit/Translate/Engines/SecretMasking.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <exception>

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
    // Masking comes before the cut: a key split by the cut would no longer match and its first
    // part would stay readable.
    return Text::graphemePrefix(masked(Text::repairedUTF8(body), secret), count);
}

void rethrowMasked(std::string_view secret) {
    const auto quotes = [&](const std::exception& error) {
        return masked(error.what(), secret) != error.what();
    };
    try {
        // Needs an exception in flight; without one, this statement ends the program through
        // std::terminate.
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
