/*
 * Drives the "translate" command end to end with the "echo" provider, whose translation is the
 * source text behind an "[ES] " mark, so results can be predicted. Each test starts from a fresh
 * English movie in a temporary folder, runs the program through an isolated command line whose
 * home lies in that folder, and then checks the exit status, both output streams and the files
 * left on disk. Some tests feed the output of one run to the next, so the order of their calls
 * matters. Bad options end with status 2, while a file that fails or is refused ends with status
 * 1.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

// Shared setup for the translation tests: the movie is made anew for each one, so outputs such as
// movie.es.mkv cannot leak from one test to another.
class CommandLineTranslateTest : public ::testing::Test {
protected:
    void SetUp() override { Testing::SampleVideo::englishMovie(folder / "movie.mkv"); }

    ProcessResult cli(const std::vector<std::string>& arguments) const { return commandLine.run(arguments); }
    bool workFoldersLeft() const { return commandLine.workFoldersLeft(); }

    Testing::TemporaryFolder folder;
    // Must stay declared after the folder: members are initialised in declaration order, and this
    // one needs the folder's path.
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineTranslateTest, PrintsTheOutcomeOfEachFile) {
    const auto result =
        cli({"translate", "--provider", "echo", "--strip-sdh", (folder / "movie.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_NE(result.stdoutText.find((folder / "movie.es.mkv").string()), std::string::npos)
        << result.stdoutText;
    // The movie has two cues and nothing to strip, so --strip-sdh runs and still reports 0
    // descriptions removed.
    EXPECT_NE(result.stdoutText.find("Subtítulos: 2  ·  Descripciones quitadas: 0  ·  Sin traducir: 0"),
              std::string::npos)
        << result.stdoutText;
    // The elapsed seconds vary from run to run, so only the shape of the line is matched.
    EXPECT_TRUE(Regex("Listo en \\d+ s\n").search(result.stdoutText)) << result.stdoutText;
    EXPECT_NE(result.stderrText.find("Analizando el archivo: movie.mkv"), std::string::npos)
        << "one plain line per report when not on a terminal";
    EXPECT_NE(result.stderrText.find("Listo: movie.es.mkv (100 %)"), std::string::npos) << result.stderrText;
    // The cache file takes the source's name with its extension replaced: movie.mkv gives
    // movie.json.
    EXPECT_TRUE(fs::exists(folder / "home" / ".local/share" / "DoravIVA" / "Cache" / "movie.json"));
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(CommandLineTranslateTest, FilesNamedWithoutAFolderAreTheWorkingFolders) {
    // How most people type it: in the folder of the video, its name alone.
    Files::write(folder / "Film.en.srt", Testing::sampleSubRip);
    // The cases share one folder and run in this order. The last one writes movie.es.mkv again,
    // which the second already made, so it needs --overwrite.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"translate", "--provider", "echo", "Film.en.srt"}, "Film.es.srt"},
        {{"translate", "--provider", "echo", "movie.mkv"}, "movie.es.mkv"},
        {{"translate", "--provider", "echo", "--sidecar", "movie.mkv"}, "movie.es.srt"},
        {{"translate", "--provider", "echo", "--brief", "--overwrite", "--force", "./movie.mkv"},
         "movie.es.mkv"},
    };
    for (const auto& [arguments, written] : cases) {
        SCOPED_TRACE(Text::joined(arguments, " "));
        // Runs inside the folder, so a bare name such as "Film.en.srt" has no parent part and its
        // output must still land beside it.
        const auto result = commandLine.runIn(folder.path(), arguments);
        EXPECT_EQ(result.status, 0) << result.stderrText;
        EXPECT_TRUE(fs::exists(folder / written));
    }
    const auto tracks = commandLine.runIn(folder.path(), {"tracks", "movie.es.mkv"});
    EXPECT_EQ(tracks.status, 0) << tracks.stderrText;
    EXPECT_NE(tracks.stdoutText.find("spa"), std::string::npos) << tracks.stdoutText;
}

TEST_F(CommandLineTranslateTest, SidecarWritesTheTrackBesideTheVideo) {
    // Keeps the movie's bytes from before the run, to prove below that --sidecar leaves the source
    // untouched.
    const std::string video = Files::readAll(folder / "movie.mkv");
    const auto result =
        cli({"translate", "--provider", "echo", "--sidecar", (folder / "movie.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // The first line has to be the output path and nothing else, so that a script can take it as
    // it is.
    EXPECT_TRUE(result.stdoutText.starts_with((folder / "movie.es.srt").string() + "\n"))
        << result.stdoutText;
    EXPECT_NE(Files::readAll(folder / "movie.es.srt").find("[ES] Hello there."), std::string::npos);
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));
    EXPECT_EQ(Files::readAll(folder / "movie.mkv"), video);
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(CommandLineTranslateTest, TheProgressShowsTheTimeLeftOnceAFewBatchesReturned) {
    std::string subtitles;
    // Builds six cues of half a second, one starting on each second: i = 2 gives cue 3, from
    // 00:00:02,000 to 00:00:02,500, with the text "Line number 2".
    for (int i = 0; i < 6; ++i)
        subtitles += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i) + ",000 --> 00:00:0" +
                     std::to_string(i) + ",500\nLine number " + std::to_string(i) + "\n\n";
    const auto srt = folder.write("long.srt", subtitles);
    auto arguments = Testing::tinyVideoInput();
    // Input 0 is the tiny video and input 1 the SubRip file. Both are mapped, and the subtitle
    // stream is copied and tagged English so that it can serve as the source track.
    arguments.insert(arguments.end(),
                     {"-i", srt.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-c:s", "copy",
                      "-metadata:s:s:0", "language=eng", (folder / "long.mkv").string()});
    Testing::makeWithFFmpeg(arguments);

    // One cue per batch and one request at a time make the count rise by exactly one, so the
    // reports for 2 and 3 of 6 can be told apart.
    const auto result = cli({"translate", "--provider", "echo", "--batch-size", "1", "--concurrency", "1",
                             (folder / "long.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // After two batches the line must still lack an estimate. With the third it appears, at 3 / 6
    // = 50 %.
    EXPECT_EQ(result.stderrText.find("Traduciendo: 2 de 6  ·  ~"), std::string::npos) << result.stderrText;
    EXPECT_TRUE(
        Regex("Traduciendo: 3 de 6  ·  ~\\d+ (s|min) restantes \\(50 %\\)\n").search(result.stderrText))
        << result.stderrText;
}

TEST_F(CommandLineTranslateTest, JSONReportsResultsAndErrorsPerFile) {
    const auto bogus = folder.write("bogus.mkv", "not a video");
    // The good file comes first and the bad one second, and the report lines below are read in
    // that same order.
    const auto result = cli({"translate", "--provider", "echo", "--json", "--no-cache", "--title", "Prueba",
                             "--default-track", (folder / "movie.mkv").string(), bogus.string()});
    EXPECT_EQ(result.status, 1);
    const auto lines = Text::split(Text::trimmed(result.stdoutText), '\n');
    ASSERT_EQ(lines.size(), 2U) << result.stdoutText;
    const auto good = nlohmann::json::parse(lines[0]);
    EXPECT_EQ(good["source"], (folder / "movie.mkv").string());
    // An assertion and not an expectation: a failed report may lack the fields read next, and
    // looking up a missing key in a const JSON object is undefined behaviour.
    ASSERT_EQ(good["ok"], true) << good;
    EXPECT_EQ(good["outputURL"], (folder / "movie.es.mkv").string());
    EXPECT_EQ(good["translatedCount"], 2);
    EXPECT_EQ(good["removedDescriptions"], 0);
    EXPECT_EQ(good["failedLines"], 0);
    EXPECT_TRUE(good["warnings"].is_array());
    EXPECT_TRUE(good["elapsed"].is_number());
    ASSERT_EQ(good["finalTracks"].size(), 2U);
    // The original track stays at position 0 and the translation follows it, carrying the title
    // and the default mark asked for on the command line.
    EXPECT_EQ(good["finalTracks"][1]["title"], "Prueba");
    EXPECT_EQ(good["finalTracks"][1]["isDefault"], true);
    const auto bad = nlohmann::json::parse(lines[1]);
    EXPECT_EQ(bad["ok"], false);
    EXPECT_TRUE(bad["error"].get<std::string>().starts_with("ffprobe falló (código ")) << bad["error"];
    EXPECT_FALSE(fs::exists(folder / "home" / ".local/share" / "DoravIVA"))
        << "--no-cache creates no cache folder";
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(CommandLineTranslateTest, RefusalsAndBadOptionsAreExplained) {
    // One output name cannot serve two inputs. This is a mistake in the arguments, hence status 2,
    // unlike the refusals further down that depend on the files and give 1.
    const auto twice = cli({"translate", "--output", (folder / "x.mkv").string(),
                            (folder / "movie.mkv").string(), (folder / "movie.mkv").string()});
    EXPECT_EQ(twice.status, 2);
    EXPECT_NE(twice.stderrText.find("solo se puede usar con un único archivo"), std::string::npos)
        << twice.stderrText;

    const auto variant = cli({"translate", "--variant", "mexicano", (folder / "movie.mkv").string()});
    EXPECT_EQ(variant.status, 2);

    const auto same = cli({"translate", "--provider", "echo", "--output", (folder / "movie.mkv").string(),
                           (folder / "movie.mkv").string()});
    EXPECT_EQ(same.status, 1);
    EXPECT_NE(same.stderrText.find("La salida no puede ser el mismo archivo que la entrada."),
              std::string::npos);

    // The container is taken from the output's extension. The movie's own SubRip track cannot go
    // into an AVI, so the refusal names that track and not the translation.
    const auto avi = cli({"translate", "--provider", "echo", "--output", (folder / "movie.es.avi").string(),
                          (folder / "movie.mkv").string()});
    EXPECT_EQ(avi.status, 1);
    EXPECT_NE(avi.stderrText.find("Un archivo AVI no puede llevar la pista #1 (subrip)."), std::string::npos)
        << avi.stderrText;
    EXPECT_EQ(avi.stderrText.find("Extrayendo"), std::string::npos) << "refused before any work";
    EXPECT_FALSE(fs::exists(folder / "movie.es.avi"));
    EXPECT_FALSE(workFoldersLeft());
}

TEST_F(CommandLineTranslateTest, AnOutputInAnotherContainerGetsItsOwnSubtitleCodec) {
    const auto result = cli({"translate", "--provider", "echo", "--output",
                             (folder / "movie.es.mp4").string(), (folder / "movie.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto listing = cli({"tracks", "--json", (folder / "movie.es.mp4").string()});
    // The at() call throws if the listing has no tracks, and the result is copied because the
    // parsed document is gone at the end of the statement.
    const auto tracks = nlohmann::json::parse(listing.stdoutText).at("tracks");
    ASSERT_EQ(tracks.size(), 2U) << listing.stdoutText;
    // The SubRip track that came with the movie is converted as well, not just the new one.
    EXPECT_EQ(tracks[0]["codec"], "mov_text");
    EXPECT_EQ(tracks[1]["codec"], "mov_text");
    EXPECT_EQ(tracks[1]["title"], "Español (traducido)") << "the MP4 track is named";
    EXPECT_EQ(tracks[1]["language"], "spa");
}

/// The Spanish track of a translated video, as SubRip.
std::string spanishTrackOf(const fs::path& video) {
    // The stream selector counts subtitle tracks from zero, so 0:s:1 is the second one: the
    // translation, which is placed after the original. The "-" sends the SubRip text to standard
    // output.
    const auto result = Shell::run(Testing::tools().ffmpeg,
                                   {"-v", "error", "-i", video.string(), "-map", "0:s:1", "-f", "srt", "-"});
    EXPECT_TRUE(result.ok()) << result.stderrText;
    std::string text = result.stdoutText;
    std::erase(text, '\r'); // ffmpeg writes the line breaks inside a cue as CR LF
    return text;
}

TEST_F(CommandLineTranslateTest, ACueHoldingAMarkerLineKeepsItsOwnTranslation) {
    // Sent as it was, the second cue's last line would claim the first block's place.
    const auto srt = folder.write("marker.srt", "1\n00:00:00,500 --> 00:00:01,000\nHello there.\n\n"
                                                "2\n00:00:01,200 --> 00:00:01,800\nLook:\n#@#1#@#\n");
    Testing::SampleVideo().track({.file = srt, .language = "eng"}).write(folder / "marker.mkv");
    const auto result =
        cli({"translate", "--provider", "echo", "--no-cache", (folder / "marker.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto spanish = spanishTrackOf(folder / "marker.es.mkv");
    // Each check spans the end time of the cue and its text, so a translation that landed in the
    // wrong cue would fail even if its words were present.
    EXPECT_NE(spanish.find("00:00:01,000\n[ES] Hello there.\n"), std::string::npos) << spanish;
    // The marker line comes back unchanged inside the second cue, and the "[ES] " mark appears
    // only once, at the start of the cue's text.
    EXPECT_NE(spanish.find("00:00:01,800\n[ES] Look:\n#@#1#@#\n"), std::string::npos) << spanish;
    EXPECT_NE(result.stdoutText.find("Sin traducir: 0"), std::string::npos) << result.stdoutText;
}

TEST_F(CommandLineTranslateTest, EscapeSequencesReachTheTerminalAsText) {
    const std::string clear = "\x1b[2J";
    const fs::path video = folder / ("clear" + clear + ".mkv");
    // The "2J" is a separate string because a hexadecimal escape takes as many digits as follow:
    // written together, \x9B2 would be read as one value.
    const std::string title = "Inglés" + clear + "\xC2\x9B" + "2J"; // ESC and the C1 control CSI
    Testing::SampleVideo()
        .track({.file = folder.write("title.srt", Testing::sampleSubRip), .language = "eng", .title = title})
        .write(video);

    const auto tracks = cli({"tracks", video.string()});
    const auto translate = cli({"translate", "--provider", "echo", "--no-cache", video.string()});
    ASSERT_EQ(translate.status, 0) << translate.stderrText;
    // Both streams of both commands are checked together, since the file name can show up in
    // progress reports and errors as well as in the results.
    for (const auto* result : {&tracks, &translate}) {
        const std::string shown = result->stdoutText + result->stderrText;
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
        EXPECT_EQ(shown.find("\xC2\x9B"), std::string::npos) << shown;
        EXPECT_NE(shown.find("clear\\x1b[2J"), std::string::npos) << shown;
    }
    EXPECT_NE(tracks.stdoutText.find("Inglés\\x1b[2J\\u009b2J"), std::string::npos) << tracks.stdoutText;

    const auto json = cli({"tracks", "--json", video.string()});
    const auto parsed = nlohmann::json::parse(Text::trimmed(json.stdoutText));
    EXPECT_EQ(parsed["path"], video.string());
    EXPECT_EQ(parsed["tracks"][0]["title"], title) << "JSON keeps the exact text";
}

TEST_F(CommandLineTranslateTest, RefusalsThatNameAControlOfTheAppNameTheFlagToo) {
    const std::string movie = (folder / "movie.mkv").string();
    const std::string translated = (folder / "movie.es.mkv").string();
    // Makes the translated movie that the next run takes as its input, so nothing below would mean
    // much if this failed.
    ASSERT_EQ(cli({"translate", "--provider", "echo", "--no-cache", movie}).status, 0);

    const auto spanish = cli({"translate", "--provider", "echo", "--no-cache", translated});
    EXPECT_EQ(spanish.status, 1);
    // Matching the end of the text proves that the flag hint comes last, on a line of its own
    // after the app's wording.
    EXPECT_TRUE(spanish.stderrText.ends_with("\n" + translated +
                                             ": El archivo ya tiene subtítulos en español. Activá «Traducir "
                                             "igual» si querés hacerlo de todos modos.\nEn la línea de "
                                             "comandos: agregá --force.\n"))
        << spanish.stderrText;

    // The movie has no French track. The hint quotes the full listing command with this movie's
    // path, ready to be pasted.
    const auto french = cli({"translate", "--provider", "echo", "--no-cache", "--from", "fre", movie});
    EXPECT_EQ(french.status, 1);
    EXPECT_TRUE(french.stderrText.ends_with(
        ". Elegí una pista a mano en la lista.\nEn la línea de comandos: elegí la pista con --track N "
        "(«doraviva-cli tracks " +
        movie + "» las lista).\n"))
        << french.stderrText;

    // Other failures keep their message alone.
    const auto same = cli({"translate", "--provider", "echo", "--output", movie, movie});
    EXPECT_EQ(same.stderrText.find("línea de comandos"), std::string::npos) << same.stderrText;
}

} // namespace
} // namespace TalvoKit
