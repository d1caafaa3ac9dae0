/*
 * Runs the built command-line program's "tracks" command as a separate process and judges it by
 * exit status, standard output and standard error. The fixture makes one small video with two
 * subtitle tracks, which is then read as a plain listing, as JSON, and in between files that
 * cannot be probed. The status is 0 when the listing worked, 1 when a file failed and 2 when the
 * arguments were unusable.
 */
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Shell.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {

ProcessResult cli(const std::vector<std::string>& arguments) {
    return Shell::run(DORAVIVA_CLI, arguments);
}

class CommandLineTracksTest : public ::testing::Test {
protected:
    // Both tracks hold the same text, so only their labels differ: the first is Spanish but
    // forced, the second has a title and no language tag.
    void SetUp() override {
        const auto srt = folder.write("en.srt", Testing::sampleSubRip);
        Testing::SampleVideo()
            .track({.file = srt, .language = "spa", .disposition = "forced"})
            .track({.file = srt, .title = "English SDH"})
            .write(folder / "movie.mkv");
    }
    Testing::TemporaryFolder folder;
};

TEST_F(CommandLineTracksTest, ListsTracksStatusAndPick) {
    const auto result = cli({"tracks", (folder / "movie.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    EXPECT_NE(result.stdoutText.find("#1  subrip  español  [forzada]"), std::string::npos)
        << result.stdoutText;
    EXPECT_NE(result.stdoutText.find("#2  subrip  inglés  «English SDH»  [SDH]"), std::string::npos);
    EXPECT_NE(result.stdoutText.find("Solo hay español en una pista forzada"), std::string::npos);
    EXPECT_NE(result.stdoutText.find("Pista para traducir: #2"), std::string::npos);
}

TEST_F(CommandLineTracksTest, JSONCarriesEveryTrackField) {
    const auto result = cli({"tracks", "--json", (folder / "movie.mkv").string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto report = nlohmann::json::parse(result.stdoutText);
    EXPECT_EQ(report["path"], (folder / "movie.mkv").string());
    EXPECT_TRUE(report["duration"].is_number());
    EXPECT_GT(report["sizeBytes"].get<int64_t>(), 0);
    EXPECT_EQ(report["spanishStatus"], "forcedOnly");
    EXPECT_EQ(report["pick"], 2);
    // Stops here if a track is missing, because indexing a const JSON array past its end is
    // undefined behaviour.
    ASSERT_EQ(report["tracks"].size(), 2U);
    const auto& sdh = report["tracks"][1];
    EXPECT_EQ(sdh["index"], 2);
    EXPECT_EQ(sdh["relativeIndex"], 1);
    EXPECT_EQ(sdh["codec"], "subrip");
    EXPECT_EQ(sdh["language"], "eng");
    // The file declares no language for this track, so "eng" above is worked out by the program
    // and the raw value stays empty.
    EXPECT_EQ(sdh["rawLanguage"], "");
    EXPECT_EQ(sdh["title"], "English SDH");
    EXPECT_EQ(sdh["forced"], false);
    EXPECT_EQ(sdh["isDefault"], false);
    EXPECT_EQ(sdh["hearingImpaired"], true);
    EXPECT_TRUE(sdh["frameCount"].is_null() || sdh["frameCount"].is_number());
}

TEST_F(CommandLineTracksTest, AFailingFileDoesNotStopTheOthers) {
    const auto bogus = folder.write("bogus.mkv", "not a video");
    // The good file sits between two bad ones, so its single report line proves that the run went
    // on after a failure.
    const auto result = cli({"tracks", "--json", bogus.string(), (folder / "movie.mkv").string(),
                             (folder / "missing.mkv").string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(std::count(result.stdoutText.begin(), result.stdoutText.end(), '\n'), 1) << "one report line";
    EXPECT_NE(result.stderrText.find("bogus.mkv: ffprobe falló (código "), std::string::npos)
        << result.stderrText;
    EXPECT_NE(result.stderrText.find("missing.mkv: ffprobe falló"), std::string::npos);
}

TEST(CommandLine, BadArgumentsExplainInSpanish) {
    const auto result = cli({"tracks"});
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.stderrText.find("doraviva-cli --help"), std::string::npos);
}

} // namespace
} // namespace TalvoKit
