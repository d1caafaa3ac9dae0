#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Turns the free-form language tags and titles of real files into one canonical code per
/// track: ISO 639-2 bibliographic three-letter codes ("fre", "ger", "chi"), "und" when unknown.
namespace TalvoKit::Languages {

inline constexpr std::string_view unknown = "und";

/// A canonical code for a language tag ("EN-us" → "eng", "pt_BR" → "por"); never empty.
std::string normalize(const std::optional<std::string>& code);
/// The canonical code of a tag only when the table knows it as a code or a name ("en", "eng",
/// "English", "pt-BR"); none for anything else, unlike `normalize`, which keeps unknown
/// three-letter codes. File names use it: "Movie.2019.srt" holds no language.
std::optional<std::string> recognize(std::string_view tag);
/// The language a track title names ("Español (Latinoamérica)" → "spa"), or "und".
std::string guessFromTitle(const std::optional<std::string>& title);
/// Whether a title marks a forced-subtitles track.
bool looksForced(const std::optional<std::string>& title);
/// Whether a title marks an SDH / hearing-impaired track.
bool looksSDH(const std::optional<std::string>& title);
/// The Spanish name shown for a code, or the code itself when there is none.
std::string displayName(std::string_view code);

} // namespace TalvoKit::Languages
