#include "TalvoKit/Translate/Engines/TokenUsage.h"

namespace TalvoKit {

TokenUsage& TokenUsage::operator+=(const TokenUsage& other) {
    input += other.input;
    output += other.output;
    cachedInput += other.cachedInput;
    uncounted += other.uncounted;
    return *this;
}

std::string TokenUsage::described() const {
    return "Tokens: " + amounts();
}

std::string TokenUsage::amounts() const {
    if (uncounted > 0 && input == 0 && output == 0 && cachedInput == 0)
        return "desconocidos";
    std::string text = groupedThousands(input) + " enviados";
    if (cachedInput > 0)
        text += " (" + groupedThousands(cachedInput) + " en caché)";
    text += " · " + groupedThousands(output) + " recibidos";
    if (uncounted > 0)
        text += ", sin contar " + std::to_string(uncounted) +
                (uncounted == 1 ? " respuesta de costo desconocido" : " respuestas de costo desconocido");
    return text;
}

std::string groupedThousands(std::int64_t count) {
    const bool negative = count < 0;
    std::string digits = std::to_string(count);
    if (negative)
        digits.erase(0, 1);
    for (auto at = static_cast<std::ptrdiff_t>(digits.size()) - 3; at > 0; at -= 3)
        digits.insert(static_cast<std::size_t>(at), ".");
    return negative ? "-" + digits : digits;
}

} // namespace TalvoKit
