#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// The names media servers (Jellyfin, Plex, Kodi) give subtitle files beside a video:
/// "Movie.en.srt", "Movie.eng.forced.srt", "Movie.English.sdh.srt". The language is the last
/// dot-separated part before any flags that the language table knows.
namespace TalvoKit::SubtitleFileName {

/// The canonical code of the language the name states, "und" when it states none.
std::string language(const std::filesystem::path& path);

/// The name of the Spanish file beside `source`: its language part replaced by "es", or "es"
/// added when it has none, its flags kept after it, and `extension` (dot included) in place of
/// its own. A video "Movie.mkv" gives "Movie.es.srt"; "Movie.eng.forced.srt" gives
/// "Movie.es.forced.srt". `withoutSDH` drops the flags that mark hearing-impaired subtitles,
/// which are no longer true of a stripped translation.
std::filesystem::path spanish(const std::filesystem::path& source, std::string_view extension,
                              bool withoutSDH = false);

/// A subtitle file beside `video` that belongs to it and states Spanish: named with the video's
/// name without extension, a dot, a name part that says Spanish and a subtitle extension
/// ("Movie.es.srt", "Movie.spa.forced.ass"). The first one found; none when there is none.
std::optional<std::filesystem::path> spanishBeside(const std::filesystem::path& video);

} // namespace TalvoKit::SubtitleFileName
