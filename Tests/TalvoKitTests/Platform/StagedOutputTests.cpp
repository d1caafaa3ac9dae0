#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/ExitCleanup.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/StagedOutput.h"

#include <gtest/gtest.h>
#include <thread>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(StagedOutput, IsHiddenBesideTheOutputWithItsExtension) {
    const Testing::TemporaryFolder folder;
    const StagedOutput staged(folder / "Movie.es.mkv");
    EXPECT_EQ(staged.path().parent_path(), folder.path());
    const std::string name = staged.path().filename().string();
    EXPECT_TRUE(name.starts_with(".Movie.es.mkv.doraviva-")) << name;
    EXPECT_TRUE(name.ends_with(".mkv")) << name;
    EXPECT_TRUE(fs::exists(staged.path()));
    EXPECT_NE(StagedOutput(folder / "Movie.es.mkv").path(), staged.path()) << "every one has its own name";

    const std::string longName = std::string(120, 'a') + std::string(60, 'n') + "ñ.es.mkv";
    const StagedOutput longOne(folder / longName);
    EXPECT_LE(longOne.path().filename().string().size(), 255U) << "fits the limit on one name";
}

TEST(StagedOutput, ReplacesTheOutputOnlyOnCommit) {
    const Testing::TemporaryFolder folder;
    const auto output = folder.write("out.mkv", "earlier");
    {
        StagedOutput staged(output);
        Files::write(staged.path(), "half");
        EXPECT_EQ(Files::readAll(output), "earlier");
    } // dropped: a failure or a cancellation
    EXPECT_EQ(Files::readAll(output), "earlier");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out.mkv"}));

    StagedOutput staged(output);
    Files::write(staged.path(), "whole");
    staged.commit();
    EXPECT_EQ(Files::readAll(output), "whole");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out.mkv"}));
}

TEST(StagedOutput, ALinkAtTheOutputNameIsReplacedNotFollowed) {
    const Testing::TemporaryFolder folder;
    const auto victim = folder.write("victim", "keep me");
    fs::create_symlink(victim, folder / "out.mkv");
    StagedOutput staged(folder / "out.mkv");
    Files::write(staged.path(), "new");
    staged.commit();
    EXPECT_FALSE(fs::is_symlink(folder / "out.mkv"));
    EXPECT_EQ(Files::readAll(folder / "out.mkv"), "new");
    EXPECT_EQ(Files::readAll(victim), "keep me");
}

TEST(StagedOutput, LeftoversOfKilledRunsAreRemovedAndNothingElse) {
    const Testing::TemporaryFolder folder;
    const auto output = folder / "out.mkv";
    const std::string leftover = ".out.mkv.doraviva-0C0B7D3A-6F0E-4D59-9B6A-2B3F0F1E9A77.mkv";
    const std::vector<std::string> others = {".other.mkv.doraviva-0C0B7D3A-6F0E-4D59-9B6A-2B3F0F1E9A77.mkv",
                                             ".out.mkv.doraviva-lock", ".out.mkv.doraviva-notes.mkv",
                                             "out.mkv"}; // in name order
    folder.write(leftover, "truncated");
    for (const auto& name : others)
        folder.write(name, "user");
    StagedOutput::removeLeftovers(output);
    EXPECT_EQ(namesIn(folder.path()), others);
}

TEST(StagedOutput, AnExitAtOnceRemovesTheStagedFile) {
    const Testing::TemporaryFolder folder;
    const StagedOutput staged(folder / "out.mkv");
    Files::write(staged.path(), "half");
    // As the thread that waits for a second interrupt does before it exits.
    std::thread([] { ExitCleanup::removeAll(); }).join();
    EXPECT_FALSE(fs::exists(staged.path()));
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

} // namespace
} // namespace TalvoKit
