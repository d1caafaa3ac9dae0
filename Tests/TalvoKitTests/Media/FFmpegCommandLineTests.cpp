#include "Support/TemporaryFolder.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// A stand-in ffmpeg that records its arguments, one per line, and writes a byte to the path
/// given last, so the exact command lines can be checked; a stand-in ffprobe describes the
/// source's streams as `describe` last set them (a video and two SubRip tracks at first).
class FFmpegCommandLineTest : public ::testing::Test {
protected:
    FFmpegCommandLineTest() {
        // The record is opened with >, so it holds a single run. The byte written to the last
        // argument matters too: an empty result counts as a failure, and the call under test would
        // throw before its arguments could be compared.
        const auto script =
            folder.write("ffmpeg", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                       (folder / "arguments").string() +
                                       "\"\nfor a in \"$@\"; do last=\"$a\"; done\nprintf x > \"$last\"\n");
        // Ignores its arguments, so the in.mkv the tests name need not exist.
        const auto probe =
            folder.write("ffprobe", "#!/bin/sh\ncat \"" + (folder / "streams.json").string() + "\"\n");
        for (const auto& program : {script, probe})
            fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
        describe(R"([{"index":0,"codec_type":"video","codec_name":"h264"},
                     {"index":1,"codec_type":"subtitle","codec_name":"subrip"},
                     {"index":2,"codec_type":"subtitle","codec_name":"subrip"}])");
        recorder = FFmpeg{script, probe};
    }

    void describe(const std::string& streams) {
        folder.write("streams.json", R"({"streams":)" + streams + "}");
    }

    std::vector<std::string> recorded() const {
        auto lines = Text::split(Files::readAll(folder / "arguments"), '\n');
        // The last argument also ends in a newline, so splitting leaves an empty piece at the end.
        // An argument that held a newline itself would come back as two.
        lines.pop_back();
        return lines;
    }

    std::string path(const std::string& name) const { return (folder / name).string(); }

    Testing::TemporaryFolder folder;
    FFmpeg recorder;
};

TEST_F(FFmpegCommandLineTest, ExtractCopiesOnlySubRipAndASS) {
    struct Case {
        std::string codec;
        std::string file;
        bool copies;
    };
    // The file is named after the stream's index in the whole input, which is also what 0:3 maps.
    // For WebVTT and mov_text no codec is given, so ffmpeg converts to what the .srt name implies;
    // copying would put another format under that name.
    for (const Case& c : std::vector<Case>{{"subrip", "source_3.srt", true},
                                           {"srt", "source_3.srt", true},
                                           {"ssa", "source_3.ass", true},
                                           {"ass", "source_3.ass", true},
                                           {"webvtt", "source_3.srt", false},
                                           {"mov_text", "source_3.srt", false}}) {
        SubtitleTrack track;
        track.index = 3;
        track.codec = c.codec;
        EXPECT_EQ(recorder.extract(track, folder / "in.mkv", folder.path()), folder / c.file);
        std::vector<std::string> expected = {"-nostdin", "-y",           "-v",   "error",
                                             "-i",       path("in.mkv"), "-map", "0:3"};
        if (c.copies)
            expected.insert(expected.end(), {"-c:s", "copy"});
        expected.push_back(path(c.file));
        EXPECT_EQ(recorded(), expected) << c.codec;
    }
}

TEST_F(FFmpegCommandLineTest, MuxTagsTheNewStreamAndSetsDispositions) {
    const auto common = [&](const std::string& subtitle, bool subRip, const std::string& n) {
        std::vector<std::string> arguments = {"-nostdin", "-y", "-v", "error", "-i", path("in.mkv")};
        // An ffmpeg input option applies to the next -i, so this one must stand between the two
        // inputs. An ASS file gets none.
        if (subRip)
            arguments.insert(arguments.end(), {"-sub_charenc", "UTF-8"});
        arguments.insert(arguments.end(),
                         {"-i", path(subtitle), "-map", "0", "-map", "1:0", "-c", "copy", "-map_metadata",
                          "0", "-map_chapters", "0", "-metadata:s:s:" + n, "language=spa",
                          "-metadata:s:s:" + n, "title=Español (traducido)"});
        return arguments;
    };

    // With 2 existing tracks the new one is s:2, counted from zero. -default takes that one flag
    // off the others and leaves the rest of their flags alone, where a plain value would replace
    // them. The upper-case name shows that the extension is matched without regard to case.
    recorder.mux(folder / "in.mkv", folder / "es.SRT", folder / "out.mkv", 2, {.makeDefault = true});
    auto expected = common("es.SRT", true, "2");
    expected.insert(expected.end(), {"-disposition:s:0", "-default", "-disposition:s:1", "-default",
                                     "-disposition:s:2", "default", path("out.mkv")});
    EXPECT_EQ(recorded(), expected);

    recorder.mux(folder / "in.mkv", folder / "es.ass", folder / "out.mkv", 2, {});
    expected = common("es.ass", false, "2");
    expected.insert(expected.end(), {"-disposition:s:2", "0", path("out.mkv")});
    EXPECT_EQ(recorded(), expected);

    // The 0 comes from the caller and decides the numbering, though the probe still reports two
    // subtitle tracks.
    recorder.mux(folder / "in.mkv", folder / "es.srt", folder / "out.mkv", 0,
                 {.makeDefault = true, .forced = true});
    expected = common("es.srt", true, "0");
    expected.insert(expected.end(), {"-disposition:s:0", "default", path("out.mkv")});
    EXPECT_EQ(recorded(), expected) << "no clearing options, and forced is ignored";
}

TEST_F(FFmpegCommandLineTest, MuxConvertsTheNewStreamOnlyWhereTheContainerRequires) {
    for (const auto& [extension, codec] :
         std::vector<std::pair<std::string, std::string>>{{".mp4", "mov_text"},
                                                          {".M4V", "mov_text"},
                                                          {".mov", "mov_text"},
                                                          {".webm", "webvtt"},
                                                          {".mkv", ""}}) {
        recorder.mux(folder / "in.mkv", folder / "es.srt", folder / ("out" + extension), 1, {});
        const auto arguments = recorded();
        const auto option = std::find(arguments.begin(), arguments.end(), "-c:s:1");
        if (codec.empty()) {
            EXPECT_EQ(option, arguments.end()) << extension;
        } else {
            ASSERT_NE(option, arguments.end()) << extension;
            EXPECT_EQ(*(option + 1), codec);
        }
    }
}

TEST_F(FFmpegCommandLineTest, MuxLeavesOutChapterTextConvertsOtherTracksAndNamesByHandler) {
    // Two subtitle streams come before the new one, so it is s:2, although they are streams 1 and
    // 3 of the file. Dropping goes by the file's numbers (-0:2, -0:4), codecs and tags by subtitle
    // number.
    describe(R"([{"index":0,"codec_type":"video","codec_name":"h264","codec_tag_string":"avc1"},
                 {"index":1,"codec_type":"subtitle","codec_name":"subrip"},
                 {"index":2,"codec_type":"data","codec_name":"bin_data","codec_tag_string":"text"},
                 {"index":3,"codec_type":"subtitle","codec_name":"mov_text","codec_tag_string":"tx3g"},
                 {"index":4,"codec_type":"attachment","codec_name":"ttf"}])");
    recorder.mux(folder / "in.mkv", folder / "es.ass", folder / "out.mp4", 2, {.title = "Castellano"});
    std::vector<std::string> expected = {"-nostdin", "-y",           "-v", "error",
                                         "-i",       path("in.mkv"), "-i", path("es.ass")};
    // The chapter text and the font are left out; both SubRip and mov_text become mov_text.
    expected.insert(expected.end(),
                    {"-map", "0", "-map", "-0:2", "-map", "-0:4", "-map", "1:0", "-c", "copy"});
    // These follow -c copy because ffmpeg lets the later matching option win. s:1 is mov_text
    // already and stays copied; s:0 and the new ASS text are converted.
    expected.insert(expected.end(), {"-c:s:0", "mov_text", "-c:s:2", "mov_text"});
    expected.insert(expected.end(), {"-map_metadata", "0", "-map_chapters", "0", "-metadata:s:s:2",
                                     "language=spa", "-metadata:s:s:2", "title=Castellano"});
    expected.insert(expected.end(),
                    {"-metadata:s:s:2", "handler_name=Castellano", "-disposition:s:2", "0", path("out.mp4")});
    EXPECT_EQ(recorded(), expected);
}

TEST_F(FFmpegCommandLineTest, AnEmptyResultIsAFailure) {
    const auto script = folder.write("quiet", "#!/bin/sh\nexit 0\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    // The probe still answers, so mux gets as far as running the silent ffmpeg.
    const FFmpeg quiet{script, recorder.ffprobe};
    SubtitleTrack track;
    track.index = 7;
    track.codec = "subrip";
    // The inner catch checks the message and rethrows, so that EXPECT_THROW still fails if nothing
    // was thrown. The program exits with 0; the code 1 in the text is given by FFmpeg itself for
    // an empty file.
    EXPECT_THROW(
        {
            try {
                quiet.extract(track, folder / "in.mkv", folder.path());
            } catch (const std::exception& error) {
                EXPECT_STREQ(error.what(),
                             "ffmpeg falló (código 1):\nLa extracción de la pista #7 salió vacía.");
                throw;
            }
        },
        std::exception);
    EXPECT_THROW(
        {
            try {
                quiet.mux(folder / "in.mkv", folder / "es.srt", folder / "out.mkv", 0, {});
            } catch (const std::exception& error) {
                EXPECT_STREQ(error.what(), "ffmpeg falló (código 1):\nEl archivo de salida quedó vacío.");
                throw;
            }
        },
        std::exception);
}

} // namespace
} // namespace TalvoKit
