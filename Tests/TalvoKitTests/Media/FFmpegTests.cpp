/*
 * Runs the real ffmpeg and ffprobe on small videos built for each test, and checks how FFmpeg
 * finds its programs, probes files, extracts subtitle tracks and muxes a new one in. FFmpegTest
 * makes the source videos in a temporary folder; MuxTest inherits that and adds sources with
 * chapters, direct ffprobe queries and a step that muxes and then probes the result. Most checks
 * follow one path: build a source, run an operation on it, then read the written file back.
 * Callers of mux pass the number of subtitle tracks already in the source, so that number must
 * match the video built before it.
 */
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using Testing::tools;

/// Small videos made once per test, each with the subtitle layout a test needs.
class FFmpegTest : public ::testing::Test {
protected:
    /// An MKV with an English SDH SubRip track (default), a forced English SubRip track and an
    /// untagged ASS track: subtitle streams 1, 2 and 3.
    fs::path makeMKV() {
        // One SubRip file feeds both English tracks, so they differ only in their tags and flags,
        // which is what the probing and picking tests compare.
        const auto srt = folder.write("en.srt", Testing::sampleSubRip);
        const auto ass = folder.write("signs.ass", Testing::sampleASS);
        return Testing::SampleVideo()
            .track({.file = srt,
                    .language = "eng",
                    .title = "English SDH",
                    .disposition = "default+hearing_impaired"})
            .track({.file = srt, .language = "en", .disposition = "forced"})
            .track({.file = ass, .title = "Signs"})
            .write(folder / "movie.mkv");
    }

    /// A video in `extension`'s container with one English text track in its native codec.
    fs::path makeWithOneTrack(const std::string& extension, const std::string& videoCodec,
                              const std::string& subtitleCodec) {
        // The file is named after the extension alone, so a second call with the same extension in
        // one test targets the same path. The muxing tests write to other names and do not collide
        // with it.
        const auto srt = folder.write("one.srt", Testing::sampleSubRip);
        return Testing::SampleVideo()
            .videoCodec(videoCodec)
            .subtitleCodec(subtitleCodec)
            .track({.file = srt, .language = "eng"})
            .write(folder / ("one" + extension));
    }

    fs::path makeWithoutSubtitles(const std::string& extension) {
        return Testing::SampleVideo().write(folder / ("plain" + extension));
    }

    // GoogleTest builds a new fixture object for each test, so fixed names such as en.srt can be
    // reused across tests. Within one test the same name means the same file.
    Testing::TemporaryFolder folder;
};

TEST_F(FFmpegTest, LocatesBothProgramsAndReadsTheVersionLine) {
    // rfind with a start position of 0 can match only at the very beginning, so a result of 0
    // means the text starts with this prefix. The same idiom is used below for the error text.
    EXPECT_EQ(tools().version().rfind("ffmpeg version", 0), 0U);
    const auto onlyFFmpeg = folder.path() / "bin";
    fs::create_directories(onlyFFmpeg);
    // Only half of the pair is present at first. The lookup must then ignore this folder entirely
    // instead of pairing its ffmpeg with an ffprobe from elsewhere.
    fs::create_symlink(tools().ffmpeg, onlyFFmpeg / "ffmpeg");
    const auto found = FFmpeg::locate(onlyFFmpeg);
    ASSERT_TRUE(found) << "a folder without ffprobe falls back to the search for both";
    EXPECT_NE(found->ffmpeg, onlyFFmpeg / "ffmpeg");
    // With both programs present the folder is accepted, and the paths come back as given, not
    // resolved through the symbolic links.
    fs::create_symlink(tools().ffprobe, onlyFFmpeg / "ffprobe");
    EXPECT_EQ(FFmpeg::locate(onlyFFmpeg), (FFmpeg{onlyFFmpeg / "ffmpeg", onlyFFmpeg / "ffprobe"}));
}

TEST_F(FFmpegTest, VersionOfASilentProgramIsEmpty) {
    const auto silent = folder.write("ffmpeg", "#!/bin/sh\nexit 1\n");
    // The script needs the execute bit to be started at all. It prints nothing and exits with 1,
    // so the version must come back as an empty string and not as an exception.
    fs::permissions(silent, fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_EQ((FFmpeg{silent, silent}.version()), "");
}

TEST_F(FFmpegTest, ProbesTracksFlagsAndDuration) {
    const auto video = makeMKV();
    const auto info = tools().inspect(video);
    EXPECT_EQ(info.path, video);
    EXPECT_GT(info.sizeBytes, 0);
    ASSERT_TRUE(info.duration);
    // The tolerance allows for the container rounding the length to whole frames or to the end of
    // the last packet.
    EXPECT_NEAR(*info.duration, 2.0, 0.3);
    ASSERT_EQ(info.tracks.size(), 3U);

    const auto& sdh = info.tracks[0];
    // index counts every stream in the file and the video is stream 0, so the first subtitle is 1.
    // relativeIndex counts subtitles only, so the same track is 0 there.
    EXPECT_EQ(sdh.index, 1);
    EXPECT_EQ(sdh.relativeIndex, 0);
    EXPECT_EQ(sdh.codec, "subrip");
    EXPECT_EQ(sdh.language, "eng");
    EXPECT_TRUE(sdh.isDefault);
    EXPECT_TRUE(sdh.hearingImpaired);
    EXPECT_FALSE(sdh.forced);

    // This track was written with the tag en and has to come back as eng, so that a search for one
    // language code finds both spellings.
    const auto& forced = info.tracks[1];
    EXPECT_EQ(forced.index, 2);
    EXPECT_EQ(forced.language, "eng") << "two-letter tag";
    EXPECT_TRUE(forced.forced);
    EXPECT_FALSE(forced.isDefault);

    const auto& signs = info.tracks[2];
    EXPECT_EQ(signs.codec, "ass");
    EXPECT_EQ(signs.title, "Signs");

    // The candidates are track 1, which is SDH but not forced, and track 2, which is forced but
    // not SDH. Track 3 has no language tag.
    EXPECT_EQ(info.pickSource("eng")->index, 1) << "not forced outranks not SDH";
    EXPECT_EQ(info.spanishStatus(), MediaInfo::SpanishStatus::none);
}

TEST_F(FFmpegTest, ProbesNativeTextCodecsOfOtherContainers) {
    // Each container is paired with a video codec it can hold: the WebM sample uses libvpx because
    // WebM refuses mpeg4, as the mux check further down shows.
    EXPECT_EQ(tools().inspect(makeWithOneTrack(".mp4", "mpeg4", "mov_text")).tracks.at(0).codec, "mov_text");
    EXPECT_EQ(tools().inspect(makeWithOneTrack(".webm", "libvpx", "webvtt")).tracks.at(0).codec, "webvtt");
    EXPECT_TRUE(tools().inspect(makeWithoutSubtitles(".mkv")).tracks.empty());
}

TEST_F(FFmpegTest, ProbeFailureCarriesFFprobesMessage) {
    const auto bogus = folder.write("bogus.mkv", "this is not a video");
    try {
        tools().inspect(bogus);
        // Reached only if no exception was thrown. An exception of another type leaves the try
        // block and GoogleTest reports it as a failure too.
        FAIL();
    } catch (const ShellError& error) {
        EXPECT_EQ(error.name(), "ffprobe");
        EXPECT_NE(error.status(), 0);
        EXPECT_FALSE(error.message().empty());
        // Comparing the message with its own trimmed form proves that no line break from the
        // program's output is left at either end.
        EXPECT_EQ(error.message(), Text::trimmed(error.message()));
        EXPECT_EQ(std::string(error.what()).rfind("ffprobe falló (código ", 0), 0U);
    }
}

TEST_F(FFmpegTest, NamesThatLookLikeOptionsOrURLsAreReadAsFiles) {
    const auto video = makeWithoutSubtitles(".mkv");
    for (const std::string name :
         {"-i.mkv", "http:clip.mkv", "concat:a.mkv", "file with 'quotes' and \"more\".mkv"}) {
        fs::copy_file(video, folder / name);
        const auto previous = fs::current_path();
        // The names have to be passed bare and relative. With the folder's path in front, a name
        // would no longer begin with a dash or with something like http: and the test would prove
        // nothing.
        fs::current_path(folder.path());
        const auto info = tools().inspect(name);
        // The current directory belongs to the whole process, so it is put back before the checks
        // and before the next name is copied.
        fs::current_path(previous);
        EXPECT_GT(info.sizeBytes, 0) << name;
        // The path is reported exactly as the caller gave it, whatever form was needed to make
        // ffprobe read it as a file.
        EXPECT_EQ(info.path, name);
    }
}

TEST_F(FFmpegTest, ExtractsEachTextCodecUnderItsOwnName) {
    const auto video = makeMKV();
    const auto info = tools().inspect(video);
    const auto srt = tools().extract(info.tracks[0], video, folder.path());
    // The number in the name is the stream index, not the position in the list: tracks[0] has
    // index 1 and gives source_1, while tracks[2] has index 3 and gives source_3.
    EXPECT_EQ(srt, folder / "source_1.srt");
    EXPECT_NE(Files::readAll(srt).find("Hello there."), std::string::npos);
    const auto ass = tools().extract(info.tracks[2], video, folder.path());
    EXPECT_EQ(ass, folder / "source_3.ass");
    EXPECT_NE(Files::readAll(ass).find("{\\i1}Hello{\\i0} there."), std::string::npos)
        << "copied, not converted";

    const auto webm = makeWithOneTrack(".webm", "libvpx", "webvtt");
    const auto vtt = tools().extract(tools().inspect(webm).tracks.at(0), webm, folder.path());
    // This is the same path as the SubRip track taken from the MKV above. That file's content has
    // already been checked, so replacing it does no harm to the test.
    EXPECT_EQ(vtt, folder / "source_1.srt");
    // SubRip writes a comma before the milliseconds and WebVTT a full stop, so finding the comma
    // shows that the text was really converted.
    EXPECT_NE(Files::readAll(vtt).find("00:00:00,500 --> 00:00:01,000"), std::string::npos)
        << "converted to SubRip";
}

TEST_F(FFmpegTest, ExtractRefusesImageTracksWithoutRunningAnything) {
    SubtitleTrack image;
    image.index = 4;
    image.codec = "hdmv_pgs_subtitle";
    // Neither program exists. Trying to start one would raise std::system_error, as the next test
    // shows, so catching a ShellError here means the track was refused beforehand. The code 1 in
    // its text is therefore not a process's exit status.
    const FFmpeg missing{folder / "no-ffmpeg", folder / "no-ffprobe"};
    try {
        missing.extract(image, folder / "video.mkv", folder.path());
        FAIL();
    } catch (const ShellError& error) {
        EXPECT_STREQ(error.what(),
                     "ffmpeg falló (código 1):\nLa pista #4 es de tipo imagen (hdmv_pgs_subtitle). "
                     "Haría falta OCR para traducirla; DoravIVA solo maneja subtítulos de texto.");
    }
}

TEST_F(FFmpegTest, ExtractFailuresAreReported) {
    const auto video = makeWithoutSubtitles(".mkv");
    // The codec is a text one, so the image check lets it through, and the failure has to come
    // from ffmpeg not finding stream 5.
    SubtitleTrack absent;
    absent.index = 5;
    absent.codec = "subrip";
    try {
        tools().extract(absent, video, folder.path());
        FAIL();
    } catch (const ShellError& error) {
        EXPECT_EQ(error.name(), "ffmpeg");
        EXPECT_NE(error.status(), 0);
    }
    // A program that cannot be started is a different failure from one that runs and fails: it
    // surfaces as std::system_error, with no exit status to report.
    EXPECT_THROW(FFmpeg({folder / "none", folder / "none"}).extract(absent, video, folder.path()),
                 std::system_error);
}

struct MuxedStream {
    std::string language;
    std::string title;
    bool isDefault;
    bool forced;
};

class MuxTest : public FFmpegTest {
protected:
    /// A file with two chapters and a global title, made from an ffmetadata file, holding one
    /// English track titled English (where the container keeps titles) in `subtitleCodec`; MOV
    /// files also get a timecode.
    fs::path makeWithChapters(const std::string& extension, const std::string& videoCodec,
                              const std::string& subtitleCodec) {
        auto video = Testing::SampleVideo()
                         .videoCodec(videoCodec)
                         .subtitleCodec(subtitleCodec)
                         .track({.file = folder.write("en.srt", Testing::sampleSubRip),
                                 .language = "eng",
                                 .title = "English"})
                         .chapters({"Uno", "Dos"}, "Película");
        // The timecode becomes a data stream tagged tmcd. It lets tests tell a data stream that
        // must be kept from the chapter stream, which is tagged text.
        if (extension == ".mov")
            video.timecode("01:00:00:00");
        return video.write(folder / ("chapters" + extension));
    }

    /// ffprobe's answer for `entries`, one line per item, fields separated by commas.
    static std::vector<std::string> entries(const fs::path& file, const std::string& what) {
        // The p=0 setting leaves the section name off each line, so a line holds only the
        // requested values.
        const auto result = Shell::run(
            tools().ffprobe, {"-v", "error", "-show_entries", what, "-of", "csv=p=0", file.string()});
        EXPECT_TRUE(result.ok()) << result.stderrText;
        auto lines = Text::split(Text::trimmed(result.stdoutText), '\n');
        // Tests compare the whole list, so blank lines would break them. Items that print nothing
        // are therefore missing from the result, and positions match stream numbers only when
        // every stream prints a value.
        std::erase(lines, "");
        return lines;
    }

    // An empty tag matches streams with any tag, so leaving it out counts the whole type.
    static size_t streamsOfType(const fs::path& file, const std::string& type, const std::string& tag = "") {
        const auto streams = tools().streams(file);
        return static_cast<size_t>(std::count_if(streams.begin(), streams.end(), [&](const MediaStream& s) {
            return s.type == type && (tag.empty() || s.tag == tag);
        }));
    }

    // `existing` is the number of subtitle tracks already in `source`, and the new track is
    // expected at that position in the result: with 3 existing tracks it is at [3]. The output is
    // always named out plus the extension, so tests can open it afterwards, and a second call with
    // the same extension replaces it.
    std::vector<SubtitleTrack> muxAndProbe(const fs::path& source, size_t existing,
                                           const FFmpeg::MuxOptions& options, const std::string& extension) {
        // The extension is in upper case on purpose for these checks: every test going through
        // here also needs mux to accept it in that form.
        const auto spanish = folder.write("es.SRT", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n");
        const auto output = folder / ("out" + extension);
        tools().mux(source, spanish, output, existing, options);
        return tools().inspect(output).tracks;
    }
};

TEST_F(MuxTest, MakeDefaultTakesOnlyTheDefaultFlagOffTheOthers) {
    const auto tracks =
        muxAndProbe(makeMKV(), 3, {.title = "Español (rioplatense)", .makeDefault = true}, ".mkv");
    ASSERT_EQ(tracks.size(), 4U);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_FALSE(tracks[i].isDefault) << i;
    EXPECT_EQ(entries(folder / "out.mkv", "stream_disposition=default,forced,hearing_impaired").at(1),
              "0,0,1")
        << "the SDH flag stays, not only the title that says so";
    EXPECT_TRUE(tracks[1].forced) << "the forced flag stays";
    EXPECT_FALSE(tracks[2].forced);
    EXPECT_EQ(tracks[3].language, "spa");
    EXPECT_EQ(tracks[3].rawLanguage, "spa");
    EXPECT_EQ(tracks[3].title, "Español (rioplatense)");
    EXPECT_TRUE(tracks[3].isDefault);
    EXPECT_EQ(tracks[3].codec, "subrip");
}

TEST_F(MuxTest, WithoutMakeDefaultTheOthersKeepTheirFlags) {
    const auto tracks = muxAndProbe(makeMKV(), 3, {}, ".mkv");
    ASSERT_EQ(tracks.size(), 4U);
    EXPECT_TRUE(tracks[0].isDefault);
    EXPECT_TRUE(tracks[1].forced);
    // Empty options still give the track a title, but set neither the default nor the forced flag.
    EXPECT_EQ(tracks[3].title, "Español (traducido)");
    EXPECT_FALSE(tracks[3].isDefault);
    EXPECT_FALSE(tracks[3].forced);

    // This builds the source again and writes over out.mkv. The earlier `tracks` were read into
    // memory before that, so they are not affected.
    const auto forced = muxAndProbe(makeMKV(), 3, {.forced = true}, ".mkv");
    EXPECT_TRUE(forced.at(3).forced);
}

TEST_F(MuxTest, AVideoWithoutSubtitlesGetsStreamZero) {
    // With no subtitles in the source the count is 0, so the language and flags must land on the
    // first subtitle stream of the output.
    const auto tracks = muxAndProbe(makeWithoutSubtitles(".mkv"), 0, {.makeDefault = true}, ".mkv");
    ASSERT_EQ(tracks.size(), 1U);
    EXPECT_EQ(tracks[0].language, "spa");
    EXPECT_TRUE(tracks[0].isDefault);
}

TEST_F(MuxTest, EveryContainerGetsATextCodecItCanHold) {
    struct Case {
        std::string extension;
        std::string videoCodec;
        std::string sourceCodec;
        std::string expectedCodec;
    };
    const std::vector<Case> cases = {
        {".mkv", "mpeg4", "subrip", "subrip"},     {".mp4", "mpeg4", "mov_text", "mov_text"},
        {".m4v", "mpeg4", "mov_text", "mov_text"}, {".mov", "mpeg4", "mov_text", "mov_text"},
        {".webm", "libvpx", "webvtt", "webvtt"},
    };
    // The new text always starts as SubRip, so a row such as .webm also shows it converted to
    // webvtt, while the track already there keeps its codec.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto source = makeWithOneTrack(c.extension, c.videoCodec, c.sourceCodec);
        const auto tracks = muxAndProbe(source, 1, {}, c.extension);
        ASSERT_EQ(tracks.size(), 2U);
        EXPECT_EQ(tracks[0].codec, c.sourceCodec) << "the existing stream is copied";
        EXPECT_EQ(tracks[1].codec, c.expectedCodec);
        EXPECT_EQ(tracks[1].language, "spa");
    }
}

TEST_F(MuxTest, TheAutomaticPickOfTheResultIsTheSourcesPick) {
    const auto source = makeMKV();
    const auto before = tools().inspect(source).pickSource("eng");
    // makeDefault takes the default flag from the SDH track, which was the pick before. The choice
    // must not depend on that flag, or translating a file once would change the source chosen the
    // next time.
    const auto tracks = muxAndProbe(source, 3, {.makeDefault = true}, ".mkv");
    MediaInfo result;
    result.tracks = tracks;
    ASSERT_TRUE(before);
    // Comparing stream indexes works because the new track goes after the existing ones and leaves
    // their numbers alone.
    EXPECT_EQ(result.pickSource("eng")->index, before->index);
}

TEST_F(MuxTest, QuickTimeChaptersSurviveExactlyOnceAndTheTrackIsNamed) {
    for (const std::string extension : {".mov", ".m4v", ".mp4"}) {
        SCOPED_TRACE(extension);
        auto source = makeWithChapters(extension, "mpeg4", "mov_text");
        ASSERT_EQ(streamsOfType(source, "data", "text"), 1U) << "ffmpeg shows the chapters as a data stream";
        const auto spanish = folder.write("es.srt", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n");
        // The second pass muxes the output of the first, which exposes chapter streams that pile
        // up with each run. The pass number doubles as the count of existing tracks: pass 1 goes
        // from 1 to 2 tracks, pass 2 from 2 to 3.
        for (int pass = 1; pass <= 2; ++pass) {
            const auto output = folder / ("pass" + std::to_string(pass) + extension);
            tools().mux(source, spanish, output, static_cast<size_t>(pass), {.title = "Castellano"});
            EXPECT_EQ(entries(output, "chapter_tags=title"), (std::vector<std::string>{"Uno", "Dos"}))
                << pass;
            EXPECT_EQ(streamsOfType(output, "data", "text"), 1U)
                << "pass " << pass << " adds no chapter stream";
            EXPECT_EQ(entries(output, "format_tags=title"), std::vector<std::string>{"Película"});
            const auto tracks = tools().inspect(output).tracks;
            ASSERT_EQ(tracks.size(), static_cast<size_t>(pass + 1));
            EXPECT_EQ(tracks.back().codec, "mov_text");
            EXPECT_EQ(tracks.back().title, "Castellano") << "read back from the handler name";
            EXPECT_EQ(tracks.front().title, "") << "ffmpeg's placeholder is no name";
            // Only the MOV source was given a timecode, so the other two extensions have no such
            // stream to keep.
            if (extension == ".mov") {
                EXPECT_EQ(streamsOfType(output, "data", "tmcd"), 1U) << "the timecode stays";
            }
            source = output;
        }
    }
}

TEST_F(MuxTest, MatroskaKeepsAttachmentsGlobalTagsAndChapters) {
    const auto source = Testing::SampleVideo()
                            .track({.file = folder.write("en.ass", Testing::sampleASS), .language = "eng"})
                            .chapters({"Uno", "Dos"}, "Película")
                            .attach(folder.write("font.ttf", "not really a font"))
                            .write(folder / "fonts.mkv");
    const auto output = folder / "out.mkv";
    tools().mux(source, folder.write("es.srt", "1\n00:00:00,500 --> 00:00:01,000\nHola.\n"), output, 1, {});
    // Only the attachment carries a filename tag, so the list holds that single name. The file's
    // content does not matter, since it is copied and never read as a font.
    EXPECT_EQ(entries(output, "stream_tags=filename"), std::vector<std::string>{"font.ttf"});
    EXPECT_EQ(streamsOfType(output, "attachment"), 1U);
    EXPECT_EQ(entries(output, "format_tags=title"), std::vector<std::string>{"Película"});
    EXPECT_EQ(entries(output, "chapter_tags=title"), (std::vector<std::string>{"Uno", "Dos"}));
    const auto tracks = tools().inspect(output).tracks;
    ASSERT_EQ(tracks.size(), 2U);
    EXPECT_EQ(tracks[0].codec, "ass");
}

TEST_F(MuxTest, AnOutputInAnotherContainerConvertsEverySubtitleStream) {
    struct Case {
        std::string from;
        std::string videoCodec;
        std::string sourceCodec;
        std::string to;
        std::string convertedCodec;
        std::string newCodec;
    };
    const std::vector<Case> cases = {
        {".mkv", "mpeg4", "ass", ".mp4", "mov_text", "mov_text"},
        {".mkv", "mpeg4", "subrip", ".mov", "mov_text", "mov_text"},
        {".mp4", "mpeg4", "mov_text", ".mkv", "subrip", "subrip"},
        {".mov", "mpeg4", "mov_text", ".mkv", "subrip", "subrip"},
        {".m4v", "mpeg4", "mov_text", ".mp4", "mov_text", "mov_text"},
        {".mkv", "libvpx", "subrip", ".webm", "webvtt", "webvtt"},
        {".webm", "libvpx", "webvtt", ".mkv", "webvtt", "subrip"},
    };
    // Conversion happens only where the target needs it. From .webm to .mkv the old track stays
    // webvtt, because Matroska can hold it, while the added one stays SubRip; from .mkv to .mp4
    // both become mov_text.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from + " -> " + c.to);
        const auto source = makeWithChapters(c.from, c.videoCodec, c.sourceCodec);
        const auto tracks = muxAndProbe(source, 1, {}, c.to);
        ASSERT_EQ(tracks.size(), 2U);
        EXPECT_EQ(tracks[0].codec, c.convertedCodec);
        EXPECT_EQ(tracks[0].language, "eng");
        // Only sources that store a track title are checked. Going from .mkv to .mp4, for example,
        // English has to survive as the handler name and be read back from there.
        if (c.from == ".mkv" || c.from == ".webm") {
            EXPECT_EQ(tracks[0].title, "English") << "a name the container keeps only as handler name";
        }
        EXPECT_EQ(tracks[1].codec, c.newCodec);
        EXPECT_EQ(tracks[1].language, "spa");
        EXPECT_EQ(entries(folder / ("out" + c.to), "chapter_tags=title"),
                  (std::vector<std::string>{"Uno", "Dos"}));
        // The MP4 and MOV family shows chapters as a data stream, while Matroska and WebM store
        // them apart from the streams. Going from .mov to .mkv the chapters must survive but their
        // stream must not.
        EXPECT_EQ(streamsOfType(folder / ("out" + c.to), "data", "text"),
                  c.to == ".mkv" || c.to == ".webm" ? 0U : 1U);
    }
}

TEST_F(MuxTest, TheCheckRefusesWhatTheOutputCannotHoldAndWritesNothing) {
    const auto vp8 = makeWithChapters(".mkv", "libvpx", "subrip");
    const auto mpeg4 = makeWithChapters(".mov", "mpeg4", "mov_text");
    // Turns both outcomes into text, so a refusal and an acceptance can be compared in the same
    // way. Only the check runs here, never a mux.
    const auto refusal = [&](const fs::path& source, const std::string& output) {
        try {
            tools().checkMux(tools().probe(source), ".srt", folder / output);
        } catch (const Error& error) {
            return std::string(error.what());
        }
        return std::string("(accepted)");
    };
    EXPECT_EQ(refusal(vp8, "out.mp4"),
              "Un archivo MP4 no puede llevar la pista #0 (vp8). Elegí una salida MKV, que la conserva.");
    EXPECT_EQ(refusal(mpeg4, "out.webm"),
              "Un archivo WebM no puede llevar la pista #0 (mpeg4). Elegí una salida MKV, que la conserva.");
    // AVI can hold the vp8 video, so the first stream it refuses is the subtitle, number 1, and
    // not number 0 as with MP4.
    EXPECT_EQ(refusal(vp8, "out.avi"),
              "Un archivo AVI no puede llevar la pista #1 (subrip). Elegí una salida MKV, que la conserva.");
    EXPECT_EQ(refusal(vp8, "out.webm"), "(accepted)");
    // Losing the timecode is a warning and not a refusal. The list must match exactly, so the
    // chapter data stream gives no warning of its own: the chapters themselves carry over.
    EXPECT_EQ(tools().checkMux(tools().probe(mpeg4), ".ass", folder / "out.mkv").warnings,
              std::vector<std::string>{
                  "La pista #3 (datos tmcd) no cabe en un archivo MKV; la copia sale sin ella."});
    EXPECT_THROW(tools().checkMux(tools().probe(vp8), ".srt", folder / "out.unknown-container"), ShellError);
    // The list includes the outputs that were accepted, because the check must not create a file
    // in that case either.
    for (const auto& output : {"out.mp4", "out.webm", "out.avi", "out.mkv", "out.unknown-container"})
        EXPECT_FALSE(fs::exists(folder / output)) << output;
}

TEST_F(MuxTest, AnASSFileKeepsItsFormatting) {
    const auto ass = folder.write("es.ass", Testing::sampleASS);
    const auto output = folder / "out.mkv";
    tools().mux(makeWithoutSubtitles(".mkv"), ass, output, 0, {});
    // The added file was already ASS and Matroska can hold it, so it must not be turned into
    // SubRip, which would lose its styles.
    EXPECT_EQ(tools().inspect(output).tracks.at(0).codec, "ass");
}

TEST_F(MuxTest, FailuresKeepTheLastLinesOfFFmpegsLog) {
    const auto source = makeWithoutSubtitles(".mkv");
    try {
        // The source is valid here, so probing it succeeds and the failure comes from ffmpeg
        // itself, whose log names the missing file.
        tools().mux(source, folder / "missing.srt", folder / "out.mkv", 0, {});
        FAIL();
    } catch (const ShellError& error) {
        EXPECT_EQ(error.name(), "ffmpeg");
        EXPECT_NE(error.status(), 0);
        EXPECT_NE(error.message().find("missing.srt"), std::string::npos);
    }
    try {
        // Both inputs are missing, so the program named in the error shows which is examined
        // first.
        tools().mux(folder / "missing.mkv", folder / "missing.srt", folder / "out.mkv", 0, {});
        FAIL();
    } catch (const ShellError& error) {
        EXPECT_EQ(error.name(), "ffprobe") << "the source is looked at before anything is written";
        EXPECT_NE(error.message().find("missing.mkv"), std::string::npos);
    }
    // Covers both failures above, including the one where ffmpeg had already been started.
    EXPECT_FALSE(fs::exists(folder / "out.mkv"));
}

} // namespace
} // namespace TalvoKit
