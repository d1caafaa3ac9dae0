/*
 * Checks the cue times read from subtitle files and from subtitle streams inside videos. Most
 * cases write a small script to a temporary folder, some have ffmpeg mux it into a video first,
 * and then the times are compared with the script's own. The rest check the user-facing messages
 * for unreadable input and that a requested stop ends in a CancellationError. The muxed cases need
 * an ffmpeg that can encode mpeg4, and each test's folder must outlive the reads made from it.
 */
#include "Support/ErrorOf.h"
#include "Support/Media.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Media/SubtitlePackets.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"

#include <cmath>
#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using Cues = std::vector<CueTime>;

/// A cue from seconds.
CueTime at(double start, double end) {
    // CueTime is filled in whole microseconds. Rounding matters because a decimal such as 1.8 has
    // no exact binary form, and cutting off the fraction could land one microsecond short.
    return {std::llround(start * 1e6), std::llround(end * 1e6)};
}

// The second cue starts and ends at 3 s, and the third has coordinates after its times. Both must
// still count as cues.
constexpr const char* zeroLength =
    "1\n00:00:01,000 --> 00:00:02,000\nA.\n\n"
    "2\n00:00:03,000 --> 00:00:03,000\nZero.\n\n"
    "3\n00:00:04,000 --> 00:00:05,000  X1:40 X2:600 Y1:20 Y2:50\nCoordinates.\n";

// Keeps the sample's header up to its first Dialogue line and puts the given events in place of
// the rest, so the styles and the Format line stay valid.
std::string scriptWith(const std::string& events) {
    std::string script = Testing::sampleASS;
    return script.substr(0, script.find("Dialogue:")) + events;
}

TEST(SubtitlePackets, ReadsTheCuesAPlayerShowsOnTheFilesOwnTimeline) {
    const Testing::TemporaryFolder folder;
    const auto srt = folder.write("en.srt", zeroLength);
    const auto ass =
        folder.write("signs.ass", scriptWith("Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Later\n"
                                             "Comment: 0,0:00:00.50,0:00:01.00,Default,,0,0,0,,note\n"
                                             "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,First\n"));
    // Makes a video from the generated input plus the given arguments and returns its path. The
    // generated video is input 0, so a script added with -i is input 1, as the -map options
    // assume. The output path must come last, after the options that apply to it.
    const auto video = [&](const std::string& name, std::vector<std::string> arguments) {
        auto all = Testing::tinyVideoInput(6);
        all.insert(all.end(), arguments.begin(), arguments.end());
        all.push_back((folder / name).string());
        Testing::makeWithFFmpeg(all);
        return folder / name;
    };
    // The cue of no length is expected as 3 to 3, neither dropped nor stretched.
    const Cues three = {at(1, 2), at(3, 3), at(4, 5)};
    struct Case {
        std::string name;
        fs::path file;
        Cues cues;
    };
    // In the late.mkv case the offset moves the whole output by one second, so 1–2 becomes 2–3:
    // times are not shifted back to zero. The ASS script lists its 3 s line before its 1 s line,
    // so the expected order can come only from sorting by time.
    const std::vector<Case> cases = {
        {"SubRip with a zero-length cue and coordinates", srt, three},
        {"the same in Matroska",
         video("z.mkv", {"-i", srt.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4"}), three},
        {"mov_text, its empty samples between cues left out",
         video("z.mp4", {"-i", srt.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:s", "mov_text"}),
         three},
        {"a timeline that starts at one second",
         video("late.mkv",
               {"-i", srt.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-output_ts_offset", "1"}),
         {at(2, 3), at(4, 4), at(5, 6)}},
        {"ASS without its comment, in time order", ass, {at(1, 2), at(3, 4)}},
        {"ASS in Matroska, in time order",
         video("signs.mkv", {"-i", ass.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4"}),
         {at(1, 2), at(3, 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SubtitlePackets::readFile(c.file, {}), c.cues);
    }
}

TEST(SubtitlePackets, ReadsSeveralStreamsInOnePass) {
    const Testing::TemporaryFolder folder;
    const auto first = folder.write("a.srt", Testing::sampleSubRip);
    const auto second = folder.write("b.srt", zeroLength);
    auto arguments = Testing::tinyVideoInput(6);
    arguments.insert(arguments.end(), {"-i", first.string(), "-i", second.string(), "-map", "0", "-map", "1",
                                       "-map", "2", "-c:v", "mpeg4", (folder / "two.mkv").string()});
    Testing::makeWithFFmpeg(arguments);
    // Streams are numbered from 0 among the subtitles, and the results follow the order asked for,
    // not the order in the file. Asking for {1, 0} puts the three cues of b.srt first and the two
    // of a.srt second.
    const auto cues = SubtitlePackets::read(folder / "two.mkv", {1, 0}, {});
    ASSERT_EQ(cues.size(), 2U);
    EXPECT_EQ(cues[0].size(), 3U);
    EXPECT_EQ(cues[1], (Cues{at(0.5, 1), at(1.2, 1.8)}));
}

TEST(SubtitlePackets, SaysInItsOwnWordsWhatItCannotRead) {
    const Testing::TemporaryFolder folder;
    // Each non-empty line is indented by two spaces, which is enough for ffmpeg not to recognise
    // the script although its content is otherwise ordinary.
    const auto indented = folder.write("indented.ass", "  [Script Info]\n  ScriptType: v4.00+\n\n  [Events]\n"
                                                       "  Format: Layer, Start, End, Style, Text\n"
                                                       "  Dialogue: 0,0:00:01.00,0:00:02.00,Default,Hi\n");
    struct Case {
        std::string name;
        fs::path file;
        std::vector<std::size_t> streams;
        std::string message;
    };
    // The message counts tracks from 1, so the missing stream 1 is called track 2. Messages name
    // the file without its folder.
    const std::vector<Case> cases = {
        {"no file",
         folder / "missing.srt",
         {0},
         "No pude leer los subtítulos de «missing.srt»: el archivo no existe."},
        {"an ASS script ffmpeg cannot read",
         indented,
         {0},
         "No pude leer los subtítulos de «indented.ass»: su contenido no se puede leer como subtítulos."},
        {"a stream that is not there",
         folder.write("en.srt", Testing::sampleSubRip),
         {1},
         "No pude leer los subtítulos de «en.srt»: no tiene la pista de subtítulos 2."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(std::string(
                      Testing::errorOf<Error>([&] { SubtitlePackets::read(c.file, c.streams, {}); }).what()),
                  c.message);
    }
}

TEST(SubtitlePackets, AStopEndsTheReading) {
    const Testing::TemporaryFolder folder;
    std::stop_source stopped;
    // The stop comes before the read begins, so the outcome does not depend on how fast the small
    // file is read.
    stopped.request_stop();
    EXPECT_THROW(
        SubtitlePackets::readFile(folder.write("en.srt", Testing::sampleSubRip), stopped.get_token()),
        CancellationError);
}

} // namespace
} // namespace TalvoKit
