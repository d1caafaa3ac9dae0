#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/CueRuns.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

struct RunCase {
    std::string name;
    SubtitleFormat format;
    std::string text;
    /// How many runs the text makes when every place a cue surely begins is cut.
    std::size_t runsCutEverywhere;
};

/// The text's signatures read in runs of at least `runSize` bytes, handed over `pieceSize`
/// bytes at a time; `runs` counts the runs.
std::vector<TimingSignature> signaturesInRuns(const RunCase& c, std::size_t runSize, std::size_t pieceSize,
                                              std::size_t& runs) {
    std::vector<TimingSignature> signatures;
    runs = 0;
    CueRuns cut(c.format == SubtitleFormat::ass ? AssDocument::cueRunRule() : SrtDocument::cueRunRule(),
                runSize, [&](std::string_view run) {
                    ++runs;
                    const auto keep = [&](const TimingSignature& signature) {
                        signatures.push_back(signature);
                    };
                    if (c.format == SubtitleFormat::ass)
                        AssDocument::parse(run)->visitTimingSignature(keep);
                    else
                        SrtDocument::parse(run, signatures.size())->visitTimingSignature(keep);
                });
    for (std::size_t at = 0; at < c.text.size(); at += pieceSize)
        cut.add(std::string_view(c.text).substr(at, pieceSize));
    cut.finish();
    return signatures;
}

const std::string assHead =
    "[Script Info]\nTitle: x\n\n[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, "
    "MarginR, MarginV, Effect, Text\n";

TEST(CueRuns, ReadInRunsEveryCueHasTheSignatureParsingTheWholeGivesIt) {
    const std::vector<RunCase> cases = {
        {"three plain cues", SubtitleFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         3},
        {"Windows line endings and blank lines between", SubtitleFormat::srt,
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nA\r\n\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nB\r\n", 2},
        // The block after the blank line belongs to cue 1 and is no place to cut.
        {"a cue with a blank line inside", SubtitleFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\nTop\n\nBottom\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n", 2},
        // Cue 2 has no number line: its number is its place in the whole, so no run starts there.
        {"a cue without its number", SubtitleFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n00:00:03,000 --> 00:00:04,000\nB\n\n"
         "7\n00:00:05,000 --> 00:00:06,000\nC\n",
         2},
        {"lines set aside before a timing line deep in a block", SubtitleFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\nx\ny\n00:00:03,000 --> 00:00:04,000\nB\n\n"
         "3\n00:00:05,000 --> 00:00:06,000\nC\n",
         2},
        // Cue 4 starts at a timing line right after a text, with no counter: its number is its
        // place in the whole, though its run begins at cue 3.
        {"cues with no blank line between them", SubtitleFormat::srt,
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n"
         "3\r\n00:00:05,000 --> 00:00:06,000\r\nC\r\n00:00:07,000 --> 00:00:08,000\r\nD\r\n",
         2},
        {"an old Mac file is one run", SubtitleFormat::srt,
         "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r00:00:03,000 --> 00:00:04,000\rB\r", 1},
        {"events after the head", SubtitleFormat::ass,
         assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Uno\n"
                   "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,nota\n"
                   "dialogue: 0,0:00:03.00,0:00:04.00,Sign,,0,0,0,,Tres, con coma\n",
         3},
        // A second Format line changes what the columns after it mean: no cut after it.
        {"a Format line among the events", SubtitleFormat::ass,
         assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Uno\n"
                   "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Dos\n"
                   "Format: Layer, Start, End, Text, Style\n"
                   "Dialogue: 0,0:00:03.00,0:00:04.00,Tres, con coma,Sign\n"
                   "Dialogue: 0,0:00:05.00,0:00:06.00,Cuatro,Default\n",
         2},
        {"a section after the events", SubtitleFormat::ass,
         assHead + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Uno\n"
                   "Dialogue: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,Dos\n[Fonts]\n"
                   "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,no es un evento\n",
         2},
        {"text first in the columns", SubtitleFormat::ass,
         "[Events]\nFormat:  Text, Start, End\nDialogue: Hola, 0:00:01.00,0:00:02.00\n"
         "Dialogue: Chau, 0:00:03.00,0:00:04.00\n",
         2},
    };
    for (const auto& c : cases) {
        const auto whole = Subtitles::parse(c.text, c.format)->timingSignature();
        for (const std::size_t runSize : {std::size_t{1}, std::size_t{40}, std::size_t{1} << 20})
            for (const std::size_t pieceSize : {std::size_t{1}, std::size_t{5}, c.text.size()}) {
                std::size_t runs = 0;
                EXPECT_EQ(signaturesInRuns(c, runSize, pieceSize, runs), whole)
                    << c.name << ", runs of " << runSize << ", pieces of " << pieceSize;
                if (runSize == 1) {
                    EXPECT_EQ(runs, c.runsCutEverywhere) << c.name << ", pieces of " << pieceSize;
                } else if (runSize == std::size_t{1} << 20) {
                    EXPECT_EQ(runs, 1U) << c.name;
                }
            }
    }
}

TEST(CueRuns, AFileLongerThanARunNumbersACueWithoutItsCounterByItsPlaceInTheWhole) {
    const fs::path folder = Files::temporaryDirectory() / ("cue-runs-" + Files::newUUID());
    fs::create_directories(folder);
    std::string text;
    for (int k = 1; text.size() < (std::size_t{3} << 20); ++k)
        text += std::to_string(k) + "\n00:00:01,000 --> 00:00:02,000\nUna línea de texto\n\n";
    // The last cue starts at a timing line right after a text, runs of a megabyte behind it.
    text += "0\n00:00:01,000 --> 00:00:02,000\nA\n00:00:03,000 --> 00:00:04,000\nB\n";
    Files::write(folder / "long.srt", text);
    std::vector<TimingSignature> read;
    Subtitles::visitCues(
        folder / "long.srt", SubtitleFormat::srt,
        [&](const TimingSignature& signature, std::string_view) { read.push_back(signature); });
    const auto whole = SrtDocument::parse(text)->timingSignature();
    EXPECT_EQ(read.size(), whole.size());
    EXPECT_TRUE(read == whole);
    fs::remove_all(folder);
}

TEST(CueRuns, AFileReadInRunsFailsAsTheWholeWould) {
    const fs::path folder = Files::temporaryDirectory() / ("cue-runs-" + Files::newUUID());
    fs::create_directories(folder);
    Files::write(folder / "bad.srt",
                 "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,00000 --> 00:00:04,000\nB\n");
    Files::write(folder / "empty.ass", "[Events]\n");
    const auto nothing = [](const TimingSignature&, std::string_view) {};
    EXPECT_THROW(Subtitles::visitCues(folder / "bad.srt", SubtitleFormat::srt, nothing), SubtitleError);
    EXPECT_THROW(Subtitles::visitCues(folder / "empty.ass", SubtitleFormat::ass, nothing), SubtitleError);
    fs::remove_all(folder);
}

} // namespace
} // namespace TalvoKit
