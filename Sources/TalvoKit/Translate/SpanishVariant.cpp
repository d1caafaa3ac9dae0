#include "TalvoKit/Translate/SpanishVariant.h"

namespace TalvoKit {

std::string_view rawValue(SpanishVariant variant) {
    switch (variant) {
    case SpanishVariant::neutro:
        return "neutro";
    case SpanishVariant::rioplatense:
        return "rioplatense";
    case SpanishVariant::latino:
        return "latino";
    case SpanishVariant::espana:
        return "espana";
    }
    return "neutro";
}

std::string_view label(SpanishVariant variant) {
    switch (variant) {
    case SpanishVariant::neutro:
        return "Neutro (recomendado)";
    case SpanishVariant::rioplatense:
        return "Rioplatense (voseo)";
    case SpanishVariant::latino:
        return "Latinoamericano";
    case SpanishVariant::espana:
        return "España";
    }
    return "Neutro (recomendado)";
}

std::string_view registerText(SpanishVariant variant) {
    switch (variant) {
    case SpanishVariant::neutro:
        return "español neutro latinoamericano, sin modismos de ningún país en particular";
    case SpanishVariant::rioplatense:
        return "español rioplatense (Argentina/Uruguay): voseo, «vos tenés», «mirá», sin «tú» ni «vosotros»";
    case SpanishVariant::latino:
        return "español latinoamericano estándar de doblaje, con «tú» y sin «vosotros»";
    case SpanishVariant::espana:
        return "español de España: uso de «vosotros», «vale», registro peninsular";
    }
    return {};
}

std::optional<SpanishVariant> spanishVariantFromRaw(std::string_view raw) {
    for (const auto variant : allSpanishVariants)
        if (rawValue(variant) == raw)
            return variant;
    return std::nullopt;
}

} // namespace TalvoKit
