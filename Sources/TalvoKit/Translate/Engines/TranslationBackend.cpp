#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

namespace TalvoKit {

void TranslationBackend::preflight(std::stop_token stop) const {
    const std::string answer = complete("Respondé exactamente con el texto pedido, sin agregar nada más.",
                                        "Respondé exactamente: PONG", std::move(stop));
    if (Text::uppercased(answer).find("PONG") != std::string::npos)
        return;
    throw TranslationError(
        "El motor respondió algo inesperado al chequeo inicial: " + Text::graphemePrefix(answer, 200), true);
}

} // namespace TalvoKit
