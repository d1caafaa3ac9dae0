#pragma once

#include <string>
#include <string_view>
#include <vector>

/// Protection of ASS formatting codes: they are swapped for numbered placeholders before a text
/// goes to a translator and put back afterwards.
namespace TalvoKit::AssText {

/// The mark that stands for the n-th protected code: "⟪" n "⟫".
std::string placeholder(std::size_t n);

/// The pattern text of a placeholder; group 1 is its number.
inline constexpr std::string_view placeholderPattern = "⟪(\\d+)⟫";

/// An event text with its codes taken out.
struct Protected {
    /// The text with override blocks and hard spaces as placeholders and line-break codes as
    /// line feeds.
    std::string text;
    /// The removed override blocks and hard-space codes; placeholder k stands for tokens[k].
    std::vector<std::string> tokens;
    /// The letter ("N" or "n") of each removed line-break code; the k-th line feed of `text`
    /// stands for breaks[k].
    std::vector<std::string> breaks;
    /// The line-break and hard-space codes the text begins with (which raise a subtitle), kept
    /// out of `text` altogether.
    std::string head;
    /// The line-break and hard-space codes the text ends with (which lower it).
    std::string tail;

    bool operator==(const Protected&) const = default;
};

/// Takes the formatting codes out of an event text. A brace block that holds another "{", or a
/// "{" that is never closed, is not a code and stays in the text. The text of a vector drawing —
/// from a block that sets drawing mode (`\p1` or higher) to one that ends it (`\p0`) or the end —
/// is a code too: it is shapes, not words.
Protected protect(std::string_view text);

/// Puts the codes back into a (translated) protected text. Placeholders may have been moved or
/// repeated: each is replaced where it stands. One whose number has no token is deleted; one
/// whose digits do not fit 64 bits stays as written. Tokens whose placeholder is missing go, in
/// order, in front of the text, where an override block still applies to the whole line. Every
/// line feed becomes a line-break code with the recorded letter, "N" beyond the recorded ones.
std::string restore(std::string_view text, const std::vector<std::string>& tokens,
                    const std::vector<std::string>& breaks);
/// As above with the codes of `codes`, its head and tail put back around the text.
std::string restore(std::string_view text, const Protected& codes);

} // namespace TalvoKit::AssText
