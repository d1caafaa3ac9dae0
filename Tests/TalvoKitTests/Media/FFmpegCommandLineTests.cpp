#include "Support/TemporaryFolder.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// A stand-in ffmpeg that records its arguments, one per line, and writes a byte to the path
/// given last, so the exact command lines can be checked.
class FFmpegCommandLineTest : public ::testing::Test {
protected:
    FFmpegCommandLineTest() {
        const auto script =
            folder.write("ffmpeg", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                       (folder / "arguments").string() +
                                       "\"\nfor a in \"$@\"; do last=\"$a\"; done\nprintf x > \"$last\"\n");
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
        recorder = FFmpeg{script, script};
    }

    std::vector<std::string> recorded() const {
        auto lines = Text::split(Files::readAll(folder / "arguments"), '\n');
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
        if (subRip)
            arguments.insert(arguments.end(), {"-sub_charenc", "UTF-8"});
        arguments.insert(arguments.end(),
                         {"-i", path(subtitle), "-map", "0", "-map", "1:0", "-c", "copy", "-map_metadata",
                          "0", "-map_chapters", "0", "-metadata:s:s:" + n, "language=spa",
                          "-metadata:s:s:" + n, "title=Español (traducido)"});
        return arguments;
    };

    recorder.mux(folder / "in.mkv", folder / "es.SRT", folder / "out.mkv", 2, {.makeDefault = true});
    auto expected = common("es.SRT", true, "2");
    expected.insert(expected.end(), {"-disposition:s:0", "0", "-disposition:s:1", "0", "-disposition:s:2",
                                     "default", path("out.mkv")});
    EXPECT_EQ(recorded(), expected);

    recorder.mux(folder / "in.mkv", folder / "es.ass", folder / "out.mkv", 2, {});
    expected = common("es.ass", false, "2");
    expected.insert(expected.end(), {"-disposition:s:2", "0", path("out.mkv")});
    EXPECT_EQ(recorded(), expected);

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

TEST_F(FFmpegCommandLineTest, AnEmptyResultIsAFailure) {
    const auto script = folder.write("quiet", "#!/bin/sh\nexit 0\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    const FFmpeg quiet{script, script};
    SubtitleTrack track;
    track.index = 7;
    track.codec = "subrip";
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
