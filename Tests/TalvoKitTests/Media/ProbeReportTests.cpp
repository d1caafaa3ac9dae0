/*
 * Checks how ffprobe's JSON becomes the program's own media data, and how a long ffmpeg log is cut
 * to its tail. The tests feed literal JSON to three readers: one that makes a subtitle track of
 * each stream it is given, one that lists streams of any kind, and one that does both from a
 * single report. Together they fix one rule: a missing, null or unparsable value falls back to a
 * default, while a value of the wrong JSON type makes the whole report fail with a ShellError. No
 * program is run and no state is shared, so the tests can run in any order.
 */
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/ProbeReport.h"
#include "TalvoKit/Platform/ShellError.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

// The path is not opened; it only has to come back in MediaInfo::path, which FormatAndEmptyReports
// checks.
MediaInfo read(const std::string& json) {
    return ProbeReport::readInfo(json, "video.mkv");
}

// Wraps one stream object in a whole report, so a case needs to spell out only the fields it is
// about. The stream needs no codec_type, because readInfo takes the streams it is given as
// subtitle tracks. EXPECT_EQ does not stop on a wrong count, but at(0) throws on an empty list,
// which ends the test instead of reading past the end.
SubtitleTrack onlyTrack(const std::string& stream) {
    const auto info = read(R"({"streams":[)" + stream + "]}");
    EXPECT_EQ(info.tracks.size(), 1U);
    return info.tracks.at(0);
}

TEST(ProbeReport, ReadsEveryFieldOfAStream) {
    // Several values here disagree on purpose, to show which source wins. The codec name is
    // lowered, "en" becomes "eng" while rawLanguage keeps the original, and the title "English
    // SDH" sets hearingImpaired although the disposition says 0.
    const auto track = onlyTrack(R"({"index":3,"codec_name":"SubRip","nb_frames":"10",
        "tags":{"language":"en","title":"English SDH","NUMBER_OF_FRAMES":"1234"},
        "disposition":{"default":1,"forced":0,"hearing_impaired":0}})");
    EXPECT_EQ(track.index, 3);
    EXPECT_EQ(track.relativeIndex, 0);
    EXPECT_EQ(track.codec, "subrip");
    EXPECT_EQ(track.language, "eng");
    EXPECT_EQ(track.rawLanguage, "en");
    EXPECT_EQ(track.title, "English SDH");
    EXPECT_TRUE(track.isDefault);
    EXPECT_FALSE(track.forced);
    EXPECT_TRUE(track.hearingImpaired) << "the title marks it";
    EXPECT_EQ(track.frameCount, 1234) << "the tag wins over nb_frames";
}

TEST(ProbeReport, StreamQuirks) {
    struct Case {
        const char* name;
        const char* stream;
        // A plain function pointer, so the lambdas in the table must not capture anything;
        // whatever a check needs has to come from the track.
        void (*check)(const SubtitleTrack&);
    };
    const std::vector<Case> cases = {
        {"upper-case tag names", R"({"index":0,"tags":{"LANGUAGE":"ger","Title":"Forced"}})",
         [](const SubtitleTrack& t) {
             EXPECT_EQ(t.language, "ger");
             EXPECT_EQ(t.title, "Forced");
             EXPECT_TRUE(t.forced);
         }},
        {"und tag with an English SDH title", R"({"tags":{"language":"und","title":"English SDH"}})",
         [](const SubtitleTrack& t) {
             // The title supplies the language because "und" names none. The raw tag stays as it
             // was, so the two fields differ after such a guess.
             EXPECT_EQ(t.language, "eng");
             EXPECT_EQ(t.rawLanguage, "und");
             EXPECT_TRUE(t.hearingImpaired);
         }},
        {"no language, titled Forzados", R"({"tags":{"title":"Forzados"}})",
         [](const SubtitleTrack& t) {
             // The title word sets the forced flag but is not taken as a hint of the language,
             // which stays "und".
             EXPECT_EQ(t.language, "und");
             EXPECT_TRUE(t.forced);
         }},
        {"non-numeric frame tag falls back", R"({"nb_frames":"77","tags":{"NUMBER_OF_FRAMES":"many"}})",
         [](const SubtitleTrack& t) { EXPECT_EQ(t.frameCount, 77); }},
        {"no usable count", R"({"nb_frames":"N/A","tags":{"NUMBER_OF_FRAMES":""}})",
         [](const SubtitleTrack& t) { EXPECT_FALSE(t.frameCount); }},
        {"no index, no codec", R"({})",
         [](const SubtitleTrack& t) {
             // With no index the track takes its position in the list, which is 0 for a lone
             // stream. An unknown codec is neither text nor bitmap, so code that branches on the
             // two must allow for a third outcome.
             EXPECT_EQ(t.index, 0);
             EXPECT_EQ(t.codec, "unknown");
             EXPECT_FALSE(t.isText());
             EXPECT_FALSE(t.isBitmap());
         }},
        {"dispositions set the flags", R"({"disposition":{"forced":1,"hearing_impaired":2,"default":0}})",
         [](const SubtitleTrack& t) {
             // The value 2 shows that a disposition counts as set without being exactly 1. No
             // title is present, so the flags can come only from the dispositions.
             EXPECT_TRUE(t.forced);
             EXPECT_TRUE(t.hearingImpaired);
             EXPECT_FALSE(t.isDefault);
         }},
        {"a lower-case tag wins over its upper-case twin", R"({"tags":{"TITLE":"upper","title":"lower"}})",
         [](const SubtitleTrack& t) { EXPECT_EQ(t.title, "lower"); }},
        {"null under any key read is missing",
         R"({"index":null,"codec_name":null,"nb_frames":null,"tags":{"language":null,"title":null,
             "NUMBER_OF_FRAMES":null},"disposition":{"default":null,"forced":null}})",
         [](const SubtitleTrack& t) {
             // These are the same defaults as for absent keys: null must not reach the type checks
             // that reject, say, a numeric codec_name.
             EXPECT_EQ(t.index, 0);
             EXPECT_EQ(t.codec, "unknown");
             EXPECT_EQ(t.language, "und");
             EXPECT_EQ(t.title, "");
             EXPECT_FALSE(t.frameCount);
             EXPECT_FALSE(t.isDefault);
             EXPECT_FALSE(t.forced);
         }},
        {"null tags and disposition objects", R"({"tags":null,"disposition":null})",
         [](const SubtitleTrack& t) { EXPECT_EQ(t.language, "und"); }},
        {"an MP4 track's name is its handler name", R"({"tags":{"handler_name":"English SDH"}})",
         [](const SubtitleTrack& t) {
             EXPECT_EQ(t.title, "English SDH");
             EXPECT_EQ(t.language, "eng");
             EXPECT_TRUE(t.hearingImpaired);
         }},
        {"a title tag wins over the handler name", R"({"tags":{"title":"Inglés","handler_name":"English"}})",
         [](const SubtitleTrack& t) { EXPECT_EQ(t.title, "Inglés"); }},
        {"placeholder handler names are no title", R"({"tags":{"handler_name":"SubtitleHandler"}})",
         [](const SubtitleTrack& t) { EXPECT_EQ(t.title, ""); }},
        {"nor are Apple's", R"({"tags":{"HANDLER_NAME":"Core Media Text"}})",
         [](const SubtitleTrack& t) { EXPECT_EQ(t.title, ""); }},
    };
    for (const auto& c : cases) {
        // Puts the case's name into any failure message, since the checks themselves run on lines
        // shared by no loop variable.
        SCOPED_TRACE(c.name);
        c.check(onlyTrack(c.stream));
    }
}

TEST(ProbeReport, MissingIndexIsThePosition) {
    // The first stream's index of 4 is there to show that the second gets its position, 1, and not
    // the next number after its neighbour, 5.
    const auto info = read(R"({"streams":[{"index":4},{"codec_name":"ass"}]})");
    ASSERT_EQ(info.tracks.size(), 2U);
    EXPECT_EQ(info.tracks[1].index, 1);
    EXPECT_EQ(info.tracks[1].relativeIndex, 1);
}

TEST(ProbeReport, FormatAndEmptyReports) {
    // ffprobe writes these numbers as JSON strings, so the duration is parsed from text. "N/A" is
    // a string too: it has the right type but no number, so it gives an empty duration and not an
    // error.
    EXPECT_DOUBLE_EQ(*read(R"({"format":{"duration":"5.120000","size":"1000"}})").duration, 5.12);
    EXPECT_FALSE(read(R"({"format":{"duration":"N/A"}})").duration);
    EXPECT_FALSE(read(R"({})").duration);
    EXPECT_TRUE(read(R"({"streams":[]})").tracks.empty());
    EXPECT_TRUE(read(R"({})").tracks.empty());
    EXPECT_TRUE(read(R"({"streams":null,"format":null})").tracks.empty());
    EXPECT_FALSE(read(R"({"format":{"duration":null,"size":null}})").duration);
    EXPECT_EQ(read("{}").path, "video.mkv");
}

TEST(ProbeReport, WrongShapesMakeTheReportUnreadable) {
    // Apart from the first three texts, which are no JSON object at all, each report holds one
    // value of the wrong type. The rule is strict both ways: an index must be an integer, not "1"
    // or 1.5, while a duration, size or nb_frames must be a string, not a number.
    for (const char* report :
         {"", "not json", "[]", R"({"streams":{}})", R"({"streams":[1]})", R"({"streams":[{"index":"1"}]})",
          R"({"streams":[{"index":1.5}]})", R"({"streams":[{"codec_name":7}]})",
          R"({"streams":[{"nb_frames":12}]})", R"({"streams":[{"tags":{"language":3}}]})",
          R"({"streams":[{"tags":[]}]})", R"({"streams":[{"disposition":{"default":"1"}}]})",
          R"({"format":{"duration":5.1}})", R"({"format":{"size":100}})", R"({"format":[]})",
          R"({"streams":[{"disposition":{"forced":true}}]})"}) {
        try {
            read(report);
            // Records a failure without throwing, so the loop goes on and reports every bad text
            // that was accepted.
            ADD_FAILURE() << "accepted: " << report;
        } catch (const ShellError& error) {
            EXPECT_EQ(error.name(), "ffprobe");
            EXPECT_EQ(error.status(), 0);
            EXPECT_STREQ(error.what(), "No pude leer la salida de ffprobe.");
        }
    }
}

TEST(ProbeReport, TheReportOfEveryStreamGivesKindCodecAndTag) {
    const auto streams = ProbeReport::readStreams(
        R"({"streams":[{"index":0,"codec_type":"video","codec_name":"H264","codec_tag_string":"avc1"},
                       {"index":2,"codec_type":"data","codec_name":"bin_data","codec_tag_string":"text",
                        "tags":{"TITLE":"Capítulos","language":null}},
                       {"codec_type":null,"codec_name":null,"codec_tag_string":null}]})");
    // The third stream has no index and takes its position, 2, which the second stream already
    // states as its own. Indexes in this list can therefore repeat. The left-out last member of
    // the first and third entries stands for no title.
    EXPECT_EQ(streams, (std::vector<MediaStream>{{0, "video", "h264", "avc1"},
                                                 {2, "data", "bin_data", "text", "Capítulos"},
                                                 {2, "unknown", "unknown", ""}}));
    EXPECT_TRUE(streams[1].isChapterText());
    EXPECT_FALSE(streams[0].isChapterText());
    EXPECT_TRUE(ProbeReport::readStreams("{}").empty());
    for (const char* report :
         {"", "[]", R"({"streams":[{"codec_type":1}]})", R"({"streams":[{"index":"0"}]})"})
        EXPECT_THROW(ProbeReport::readStreams(report), ShellError) << report;
}

TEST(ProbeReport, TheFullReportGivesTracksAmongSubtitlesEveryStreamAndTheDemuxer) {
    // The subtitle stream comes after a video and an audio stream, so its index in the file, 2,
    // differs from its number among the subtitles, 0. Mixing up the two would pick another stream.
    const auto probed = ProbeReport::readFull(
        R"({"streams":[{"index":0,"codec_type":"video","codec_name":"h264"},
                       {"index":1,"codec_type":"audio","codec_name":"aac"},
                       {"index":2,"codec_type":"subtitle","codec_name":"subrip","tags":{"language":"eng"}}],
            "format":{"format_name":"matroska,webm","duration":"12.5"}})",
        "/videos/a.mkv");
    EXPECT_EQ(probed.streams.size(), 3U);
    EXPECT_EQ(probed.streams[1], (MediaStream{1, "audio", "aac", ""}));
    ASSERT_EQ(probed.info.tracks.size(), 1U);
    EXPECT_EQ(probed.info.tracks[0].index, 2);
    EXPECT_EQ(probed.info.tracks[0].relativeIndex, 0) << "numbered among the subtitle streams";
    EXPECT_EQ(probed.info.tracks[0].language, "eng");
    // 12.5 has an exact binary form, so plain equality is enough; 5.12 above has none and is
    // compared with EXPECT_DOUBLE_EQ.
    EXPECT_EQ(probed.info.duration, 12.5);
    EXPECT_EQ(probed.info.path, "/videos/a.mkv");
    EXPECT_EQ(probed.formatName, "matroska,webm");
    for (const char* report :
         {"", R"({"streams":[{"codec_type":1}]})", R"({"streams":[{"codec_type":"subtitle","index":"2"}]})",
          R"({"format":{"format_name":3}})"})
        EXPECT_THROW(ProbeReport::readFull(report, "a.mkv"), ShellError) << report;
}

TEST(FFmpeg, LastLinesKeepsTheTailWithoutBlankEnds) {
    // Blank ends go before the lines are counted. The 40 lines are followed by empty ones, yet the
    // last 12 are 29 to 40. With the final newline gone, 12 lines hold 11 newlines.
    std::string log;
    for (int i = 1; i <= 40; ++i)
        log += "line " + std::to_string(i) + "\n";
    log += "\n\n  ";
    const auto tail = FFmpeg::lastLines(log, 12);
    EXPECT_EQ(tail.substr(0, 8), "line 29\n");
    EXPECT_EQ(tail.substr(tail.size() - 7), "line 40");
    EXPECT_EQ(std::count(tail.begin(), tail.end(), '\n'), 11);
    // With fewer lines than the limit the whole text stays, but the spaces at both ends still go.
    EXPECT_EQ(FFmpeg::lastLines(" one\ntwo ", 12), "one\ntwo");
    EXPECT_EQ(FFmpeg::lastLines("", 12), "");
}

} // namespace
} // namespace TalvoKit
