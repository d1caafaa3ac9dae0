/*
 * Checks that a scratch folder is private, carries its owner's process id in its name and goes
 * away with its object, and that folders left by ended processes can be swept up later. The sweep
 * is judged by names and process ids, so the tests need an id known to be free and two known to be
 * in use.
 */
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ScratchFolder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// The id of a process that has ended and been reaped: no process has it now.
pid_t goneProcess() {
    // The child leaves through `_exit`, so it runs none of the test program's exit handlers;
    // `waitpid` then frees the id, which a zombie would still hold.
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST(ScratchFolder, IsPrivateAndNamedForItsOwner) {
    fs::path made;
    {
        const ScratchFolder folder("doraviva-");
        made = folder.path();
        struct stat info {};
        ASSERT_EQ(::lstat(made.c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        EXPECT_EQ(info.st_mode & 0777, 0700U);
        EXPECT_EQ(made.parent_path(), Files::temporaryDirectory());
        EXPECT_TRUE(made.filename().string().starts_with("doraviva-" + std::to_string(::getpid()) + "-"));
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST(ScratchFolder, FoldersOfProcessesNowGoneAreRemovedAndNoOtherOnes) {
    const Testing::TemporaryFolder temporary;
    const std::string gone = std::to_string(goneProcess());
    const std::string alive = std::to_string(::getppid());
    const std::vector<std::string> abandoned = {"doraviva-" + gone + "-Ab12Cd",
                                                "doraviva-cli-" + gone + "-Xy34Zw"};
    // Near misses: a live owner (parent or this process), no process id, eight last characters
    // instead of six, another prefix.
    const std::vector<std::string> kept = {
        "doraviva-" + alive + "-Ab12Cd", "doraviva-" + std::to_string(::getpid()) + "-Ab12Cd",
        "doraviva-notes", "doraviva-" + gone + "-toolong1", "other-" + gone + "-Ab12Cd"};
    for (const auto& name : abandoned) {
        // The folder is given contents, so removing it has to be recursive.
        fs::create_directory(temporary / name);
        temporary.write(name + "/source_2.srt", "half");
    }
    for (const auto& name : kept)
        fs::create_directory(temporary / name);
    // Right prefix, ended process and six last characters, so being a file is all that spares it.
    temporary.write("doraviva-" + gone + "-Fi1e00", "a file, not a folder of ours");

    ScratchFolder::removeAbandoned(temporary.path(), "doraviva-");
    for (const auto& name : abandoned)
        EXPECT_FALSE(fs::exists(temporary / name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(fs::exists(temporary / name)) << name;
    EXPECT_TRUE(fs::exists(temporary / ("doraviva-" + gone + "-Fi1e00")));
}

} // namespace
} // namespace TalvoKit
