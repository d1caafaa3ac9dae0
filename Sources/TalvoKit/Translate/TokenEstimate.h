#pragma once

#include "TalvoKit/Translate/Engines/TokenUsage.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace TalvoKit {

/// What a translation would send and receive, worked out from the very prompts it would send,
/// before anything is sent. Tokens are characters divided by the engine's characters per token
/// (`TranslationBackend::charactersPerToken`); the answer is taken as the blocks of the batch
/// with each text `spanishGrowth` times as long, as Spanish runs longer than English. Requests
/// that a run asks again (lines an answer left out, halves) are not foreseen.
struct TokenEstimate {
    /// How much longer a Spanish translation runs than its English source.
    static constexpr double spanishGrowth = 1.2;

    std::size_t requests = 0;
    /// Texts that would go to the engine; the others need no translation or are cached.
    std::size_t texts = 0;
    std::size_t cached = 0;
    TokenUsage tokens;

    TokenEstimate& operator+=(const TokenEstimate& other);
    /// "3 pedidos · Tokens: ~48.210 enviados · ~39.876 recibidos"; "Nada que enviar" when no
    /// request would go out.
    std::string described() const;

    /// The tokens `characters` make at `charactersPerToken`, rounded up.
    static std::int64_t tokensFor(std::size_t characters, double charactersPerToken);
    /// The characters of a text as the ratios count them: Unicode code points.
    static std::size_t characters(std::string_view text);

    bool operator==(const TokenEstimate&) const = default;
};

} // namespace TalvoKit
