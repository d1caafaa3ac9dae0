/*
 * Fills a private cache by translating two SubRip files with the echo engine, then clears it in
 * two ways: for named sources, and with no name for the whole. Both clears act on the same cache,
 * so their order matters: the entry spared by the first is what the second has to remove.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/TemporaryFolder.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

TEST(CommandLineCache, ClearEmptiesTheCacheOfTheGivenSourcesOrAllOfIt) {
    const Testing::TemporaryFolder folder;
    const Testing::IsolatedCommandLine commandLine(folder.path());
    const fs::path cache = commandLine.dataHome() / "DoravIVA" / "Cache";
    const auto talk = folder.write("talk.en.srt", Testing::sampleSubRip);
    const auto song = folder.write("song.en.srt", Testing::sampleSubRip);
    for (const auto& source : {talk, song})
        ASSERT_EQ(commandLine.run({"translate", "--provider", "echo", source.string()}).status, 0);
    ASSERT_TRUE(fs::exists(cache / "talk.en.json"));
    ASSERT_TRUE(fs::exists(cache / "song.en.json"));

    // never.srt is never written, so it has no entry: that is reported on its own line and still
    // exits with 0.
    const auto some = commandLine.run({"cache", "clear", talk.string(), (folder / "never.srt").string()});
    EXPECT_EQ(some.status, 0);
    EXPECT_EQ(some.stdoutText, talk.string() + ": caché vaciada.\n" + (folder / "never.srt").string() +
                                   ": no tenía nada en la caché.\n");
    EXPECT_FALSE(fs::exists(cache / "talk.en.json"));
    EXPECT_TRUE(fs::exists(cache / "song.en.json"));

    const auto all = commandLine.run({"cache", "clear"});
    EXPECT_EQ(all.status, 0);
    EXPECT_EQ(all.stdoutText, "Caché vaciada.\n");
    EXPECT_FALSE(fs::exists(cache / "song.en.json"));
    // Clearing touches the cache entries and leaves the subtitle files they came from.
    EXPECT_TRUE(fs::exists(talk)) << "the sources stay";
}

} // namespace
} // namespace TalvoKit
