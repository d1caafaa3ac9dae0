#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace TalvoKit {

/// The Spanish register of a translation.
enum class SpanishVariant { neutro, rioplatense, latino, espana };

/// Every register, in the order in which choosers list them.
inline constexpr std::array<SpanishVariant, 4> allSpanishVariants = {
    SpanishVariant::neutro, SpanishVariant::rioplatense, SpanishVariant::latino, SpanishVariant::espana};

/// The stored form of the register.
std::string_view rawValue(SpanishVariant variant);
/// The name shown to the user.
std::string_view label(SpanishVariant variant);
/// How the system prompt describes the register to the model.
std::string_view registerText(SpanishVariant variant);
/// The register whose stored form is exactly `raw` (case-sensitive), or none.
std::optional<SpanishVariant> spanishVariantFromRaw(std::string_view raw);

} // namespace TalvoKit
