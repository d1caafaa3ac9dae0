#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// One subtitle stream of a video, as the probe reported it.
struct SubtitleTrack {
    /// The stream's absolute index in the file; addresses it in ffmpeg command lines.
    int64_t index = 0;
    /// Position among the file's subtitle streams, from 0.
    int64_t relativeIndex = 0;
    /// Lower-case codec name; "unknown" when the probe gave none.
    std::string codec = "unknown";
    /// Canonical three-letter code (ISO 639-2/B), never empty; "und" when unrecognised.
    std::string language = "und";
    /// The language tag exactly as written in the file; empty when absent.
    std::string rawLanguage;
    std::string title;
    bool forced = false;
    bool isDefault = false;
    bool hearingImpaired = false;
    /// Number of subtitle events, when the file states it.
    std::optional<int64_t> frameCount;
    /// The text encoding of a subtitle file as read ("UTF-8", "windows-1252"); none for a
    /// video's streams, which ffmpeg hands over as UTF-8.
    std::optional<std::string> encoding;

    static constexpr std::array<std::string_view, 17> textCodecs = {
        "subrip",     "srt",  "ass",      "ssa", "webvtt",  "mov_text", "text", "microdvd", "subviewer",
        "subviewer1", "sami", "realtext", "stl", "jacosub", "mpl2",     "pjs",  "vplayer"};
    static constexpr std::array<std::string_view, 5> bitmapCodecs = {"hdmv_pgs_subtitle", "dvd_subtitle",
                                                                     "dvb_subtitle", "xsub", "dvb_teletext"};

    int64_t id() const { return index; }
    bool isText() const;
    bool isBitmap() const;
    /// ".ass" for ASS/SSA, ".srt" for everything else.
    std::string preferredExtension() const;
    /// The language's Spanish name.
    std::string languageName() const;
    /// Short Spanish labels: "predeterminada", "forzada", "SDH", "imagen", those that apply.
    std::vector<std::string> flags() const;
    /// One line describing the track, pieces separated by two blanks.
    std::string summary() const;

    bool operator==(const SubtitleTrack&) const = default;
};

} // namespace TalvoKit
