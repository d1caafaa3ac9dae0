#include "TalvoKit/Translate/TokenEstimate.h"

#include <algorithm>
#include <cmath>

namespace TalvoKit {

TokenEstimate& TokenEstimate::operator+=(const TokenEstimate& other) {
    requests += other.requests;
    texts += other.texts;
    cached += other.cached;
    tokens += other.tokens;
    return *this;
}

std::string TokenEstimate::described() const {
    if (requests == 0)
        return "Nada que enviar";
    return std::to_string(requests) + (requests == 1 ? " pedido" : " pedidos") + " · Tokens: ~" +
           groupedThousands(tokens.input) + " enviados · ~" + groupedThousands(tokens.output) + " recibidos";
}

std::int64_t TokenEstimate::tokensFor(std::size_t characters, double charactersPerToken) {
    return static_cast<std::int64_t>(
        std::ceil(static_cast<double>(characters) / std::max(charactersPerToken, 0.1)));
}

std::size_t TokenEstimate::characters(std::string_view text) {
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

} // namespace TalvoKit
