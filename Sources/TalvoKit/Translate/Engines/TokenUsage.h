#pragma once

#include <cstdint>
#include <string>

namespace TalvoKit {

/// The tokens a service says one or more requests cost. `input` counts every token sent, those
/// the service read from its prompt cache included; `cachedInput` is that cached part, which
/// the services bill at a fraction of the price. Engines that report nothing leave all at 0.
struct TokenUsage {
    std::int64_t input = 0;
    std::int64_t output = 0;
    std::int64_t cachedInput = 0;
    /// Answers whose counts the service reported in a form no count can have (negative, absurd):
    /// their cost is unknown, and left out of the counts above.
    int uncounted = 0;

    TokenUsage& operator+=(const TokenUsage& other);
    bool empty() const { return input == 0 && output == 0 && cachedInput == 0 && uncounted == 0; }
    /// "Tokens: 48.210 enviados · 39.876 recibidos", with " (12.000 en caché)" after the
    /// tokens sent when the service read any from its cache; "Tokens: desconocidos" when every
    /// answer's cost is unknown, and ", sin contar 2 respuestas de costo desconocido" after the
    /// counts when some are.
    std::string described() const;
    /// `described` without the leading "Tokens: ", for a row already labelled so.
    std::string amounts() const;

    bool operator==(const TokenUsage&) const = default;
};

/// A count with a dot between thousands, as Spanish writes it: 48210 gives "48.210".
std::string groupedThousands(std::int64_t count);

} // namespace TalvoKit
