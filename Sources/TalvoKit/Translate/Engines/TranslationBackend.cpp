/*
 * Runs an engine's `send` under a guard that masks its key in error messages. `complete` goes
 * through `reply`, which holds that guard, and `preflight` sends a fixed question along the same
 * path. The engine supplies the behaviour by overriding `send` and `secret`.
 */
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/SecretMasking.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

namespace TalvoKit {

TranslationBackend::Reply TranslationBackend::reply(const std::string& system, const std::string& prompt,
                                                    std::stop_token stop) const {
    return SecretMasking::guarded(secret(), [&] { return send(system, prompt, std::move(stop)); });
}

std::string TranslationBackend::complete(const std::string& system, const std::string& prompt,
                                         std::stop_token stop) const {
    return reply(system, prompt, std::move(stop)).text;
}

void TranslationBackend::preflight(std::stop_token stop) const {
    // This outer guard also covers the error raised below, which is thrown after the guard inside
    // `reply` has ended.
    SecretMasking::guarded(secret(), [&] {
        const std::string answer = complete("Respondé exactamente con el texto pedido, sin agregar nada más.",
                                            "Respondé exactamente: PONG", std::move(stop));
        // Letter case and surrounding text do not matter: "pong." passes as well as "PONG".
        if (Text::uppercased(answer).find("PONG") != std::string::npos)
            return;
        // Masked before the cut, so that no prefix of the key is left at the end.
        throw TranslationError("El motor respondió algo inesperado al chequeo inicial: " +
                                   Text::graphemePrefix(SecretMasking::masked(answer, secret()), 200),
                               true);
    });
}

} // namespace TalvoKit
