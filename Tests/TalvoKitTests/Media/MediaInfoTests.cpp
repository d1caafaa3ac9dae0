/*
 * Checks how a subtitle track describes itself and how a file's tracks are ranked to choose a
 * translation source or to tell whether Spanish is already there. Small builders make tracks with
 * few fields set, and each test then changes the flags or counts it is about. The choice goes by
 * language first, then by forced, SDH and event count, in that order.
 */
#include "TalvoKit/Media/MediaInfo.h"

#include <gtest/gtest.h>
#include <limits>

namespace TalvoKit {
namespace {

// Uses one number for both index and relativeIndex, as if the file held subtitle streams alone.
// Title, flags and frameCount keep their defaults, so a test sets what it needs afterwards.
SubtitleTrack track(int64_t index, std::string codec, std::string language) {
    SubtitleTrack made;
    made.index = index;
    made.relativeIndex = index;
    made.codec = std::move(codec);
    made.language = std::move(language);
    return made;
}

MediaInfo media(std::vector<SubtitleTrack> tracks) {
    return MediaInfo{.path = "video.mkv", .tracks = std::move(tracks)};
}

TEST(SubtitleTrack, SummaryJoinsThePiecesThatApply) {
    auto sdh = track(3, "subrip", "eng");
    sdh.title = "SDH";
    sdh.isDefault = true;
    sdh.hearingImpaired = true;
    sdh.frameCount = 1234;
    EXPECT_EQ(sdh.summary(), "#3  subrip  inglés  «SDH»  [predeterminada, SDH]  (1234 eventos)");
    // With no title, flags or count, their separators and brackets vanish too.
    EXPECT_EQ(track(0, "ass", "und").summary(), "#0  ass  desconocido");
}

TEST(SubtitleTrack, FlagsKeepTheirFixedOrder) {
    auto image = track(1, "hdmv_pgs_subtitle", "spa");
    image.isDefault = image.forced = image.hearingImpaired = true;
    EXPECT_EQ(image.flags(), (std::vector<std::string>{"predeterminada", "forzada", "SDH", "imagen"}));
    EXPECT_TRUE(track(0, "unknown", "eng").flags().empty());
}

TEST(SubtitleTrack, CodecKinds) {
    EXPECT_TRUE(track(0, "webvtt", "eng").isText());
    EXPECT_TRUE(track(0, "dvd_subtitle", "eng").isBitmap());
    // A codec can be neither text nor bitmap, so one answer is not the negation of the other.
    const auto neither = track(0, "unknown", "eng");
    EXPECT_FALSE(neither.isText());
    EXPECT_FALSE(neither.isBitmap());
    EXPECT_EQ(track(0, "ssa", "eng").preferredExtension(), ".ass");
    EXPECT_EQ(track(0, "mov_text", "eng").preferredExtension(), ".srt");
}

TEST(MediaInfo, PickSourcePrefersNotForcedThenNotSDHThenMoreEvents) {
    auto forced = track(0, "subrip", "eng");
    forced.forced = true;
    auto sdh = track(1, "subrip", "eng");
    sdh.hearingImpaired = true;
    // Both tracks are flawed, and SDH still beats forced.
    EXPECT_EQ(media({forced, sdh}).pickSource("eng")->index, 1);

    auto short_ = track(0, "subrip", "eng");
    short_.frameCount = 900;
    auto long_ = track(1, "subrip", "eng");
    long_.frameCount = 1200;
    EXPECT_EQ(media({short_, long_}).pickSource("eng")->index, 1);
    // On a full tie the earlier track wins.
    EXPECT_EQ(media({track(0, "subrip", "eng"), track(1, "subrip", "eng")}).pickSource("eng")->index, 0);

    auto sdhWithMoreEvents = sdh;
    sdhWithMoreEvents.frameCount = 5000;
    EXPECT_EQ(media({short_, sdhWithMoreEvents}).pickSource("eng")->index, 0) << "SDH outranks the count";

    // Counts at the ends of the 64-bit range, as a file may state them, rank without overflow.
    auto least = track(0, "subrip", "eng");
    // Ranking by subtracting or negating counts would overflow with this value.
    least.frameCount = std::numeric_limits<int64_t>::min();
    auto most = track(1, "subrip", "eng");
    most.frameCount = std::numeric_limits<int64_t>::max();
    EXPECT_EQ(media({least, most}).pickSource("eng")->index, 1);
    // A missing count ranks as 0, which is above the lowest 64-bit value.
    EXPECT_EQ(media({least, track(1, "subrip", "eng")}).pickSource("eng")->index, 1) << "no count is 0";
}

TEST(MediaInfo, PickSourceFallsBackToTheOnlyUnknownTextTrack) {
    EXPECT_EQ(media({track(0, "subrip", "fre"), track(1, "ass", "und")}).pickSource("eng")->index, 1);
    // Two unknown text tracks are ambiguous, so neither is chosen.
    EXPECT_FALSE(media({track(0, "subrip", "und"), track(1, "ass", "und")}).pickSource("eng"));
    EXPECT_FALSE(media({track(0, "hdmv_pgs_subtitle", "eng")}).pickSource("eng"));
    // Neither codec here is text, so there is no unknown text track to fall back on.
    EXPECT_FALSE(media({track(0, "hdmv_pgs_subtitle", "und"), track(1, "unknown", "und")}).pickSource("eng"));
    EXPECT_FALSE(media({}).pickSource("eng"));
}

TEST(MediaInfo, SpanishStatus) {
    auto forcedSpanish = track(0, "subrip", "spa");
    forcedSpanish.forced = true;
    EXPECT_EQ(media({track(0, "subrip", "eng")}).spanishStatus(), MediaInfo::SpanishStatus::none);
    EXPECT_EQ(media({forcedSpanish}).spanishStatus(), MediaInfo::SpanishStatus::forcedOnly);
    // A bitmap track counts as full Spanish here, although pickSource would not accept one as a
    // source.
    EXPECT_EQ(media({forcedSpanish, track(1, "hdmv_pgs_subtitle", "spa")}).spanishStatus(),
              MediaInfo::SpanishStatus::full);
}

} // namespace
} // namespace TalvoKit
