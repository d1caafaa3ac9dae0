/*
 * Checks PlayerReading::cuesOf against SubtitlePackets::readFile, which reads the same file in one
 * go. Long SubRip and ASS files are generated side by side and must give equal cues both ways; an
 * unreadable file and a stopped reading have outcomes of their own, an empty optional and an
 * exception.
 */
#include "Support/Media.h"
#include "TalvoKit/Media/SubtitlePackets.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/PlayerReading.h"

#include <gtest/gtest.h>
#include <tuple>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

TEST(PlayerReading, ALongFileReadInRunsIsReadAsTheWholeIs) {
    const fs::path folder = Files::temporaryDirectory() / ("player-reading-" + Files::newUUID());
    fs::create_directories(folder);
    std::string srt;
    std::string ass = Testing::sampleASS;
    // At about 57 bytes a cue, three mebibytes make some 55,000 cues, well over the 30,000 asked
    // for below.
    for (int k = 0; srt.size() < (std::size_t{3} << 20); ++k) {
        // Adding 10 gives two digits without padding, with fields from 10 to 69. Counted with the
        // carry, starts are still one second apart: 0:10:69 is followed by 0:11:10.
        const std::string start = std::to_string(k / 3600) + ":" + std::to_string(k / 60 % 60 + 10) + ":" +
                                  std::to_string(k % 60 + 10);
        srt += std::to_string(k + 1) + "\n0" + start + ",000 --> 0" + start + ",500\nUna línea de texto\n\n";
        ass += "Dialogue: 0," + start + ".00," + start + ".50,Default,,0,0,0,,Una línea\n";
    }
    for (const auto& [name, text, format] : {std::tuple{"long.srt", srt, SubtitleFormat::srt},
                                             std::tuple{"long.ass", ass, SubtitleFormat::ass}}) {
        SCOPED_TRACE(name);
        Files::write(folder / name, text);
        const auto inRuns = PlayerReading::cuesOf(folder / name, format, {});
        // Stops the test here, since the lines below dereference the result.
        ASSERT_TRUE(inRuns.has_value());
        // Keeps the comparison from passing on two short or empty lists.
        EXPECT_GT(inRuns->size(), 30'000U);
        EXPECT_TRUE(*inRuns == SubtitlePackets::readFile(folder / name, {}));
    }
    // A file the demuxer cannot read at all is no reading, not an empty one.
    std::string indented = "  " + std::string(Testing::sampleASS);
    // The first line got its two spaces above; this gives them to each line after it.
    for (std::size_t at = indented.find('\n'); at + 1 < indented.size(); at = indented.find('\n', at + 1))
        indented.insert(at + 1, "  ");
    Files::write(folder / "indented.ass", indented);
    EXPECT_EQ(PlayerReading::cuesOf(folder / "indented.ass", SubtitleFormat::ass, {}), std::nullopt);
    fs::remove_all(folder);
}

TEST(PlayerReading, AStopEndsTheReading) {
    const fs::path folder = Files::temporaryDirectory() / ("player-reading-" + Files::newUUID());
    fs::create_directories(folder);
    Files::write(folder / "en.srt", Testing::sampleSubRip);
    std::stop_source stopped;
    // Requested before the reading begins, so the outcome does not depend on timing.
    stopped.request_stop();
    EXPECT_THROW(PlayerReading::cuesOf(folder / "en.srt", SubtitleFormat::srt, stopped.get_token()),
                 CancellationError);
    fs::remove_all(folder);
}

} // namespace
} // namespace TalvoKit
