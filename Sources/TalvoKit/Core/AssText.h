#pragma once

#include <string>
#include <string_view>

/// Protection of ASS formatting codes: they are swapped for numbered placeholders before a text
/// goes to a translator and put back afterwards.
namespace TalvoKit::AssText {

/// The mark that stands for the n-th protected code: "⟪" n "⟫".
std::string placeholder(std::size_t n);

/// The pattern text of a placeholder; group 1 is its number.
inline constexpr std::string_view placeholderPattern = "⟪(\\d+)⟫";

} // namespace TalvoKit::AssText
