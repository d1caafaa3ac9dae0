/*
 * Checks that an output has one writer at a time, both within a process and between processes. The
 * lock is an flock on a hidden file beside the output, held for the lifetime of the OutputLock
 * object.
 */
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/OutputLock.h"
#include "TalvoKit/Platform/Shell.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

TEST(OutputLock, OneWriterPerOutput) {
    const Testing::TemporaryFolder folder;
    const auto output = folder / "out.mkv";
    const auto lockFile = Files::hiddenSibling(output, ".doraviva-lock");
    {
        const OutputLock first(output);
        EXPECT_TRUE(first.held());
        // This temporary fails and is destroyed at once; the flock check below shows that the
        // first lock survives it.
        EXPECT_FALSE(OutputLock(output).held()) << "a second writer in this process";
        EXPECT_TRUE(OutputLock(folder / "other.mkv").held()) << "another output is free";
        // Another process asks flock(1) for the same lock file without waiting.
        const auto other = Shell::run("/usr/bin/flock", {"-n", lockFile.string(), "true"});
        EXPECT_NE(other.status, 0) << "a writer in another process";
    }
    EXPECT_FALSE(fs::exists(lockFile)) << "removed on release";
    EXPECT_TRUE(OutputLock(output).held()) << "free again";
}

TEST(OutputLock, AFileLeftByAKilledHolderIsTakenOver) {
    const Testing::TemporaryFolder folder;
    folder.write(Files::hiddenSibling(folder / "out.mkv", ".doraviva-lock").filename().string(), "");
    // The file's existence alone means nothing: the kernel drops an flock when its holder dies.
    const OutputLock lock(folder / "out.mkv");
    EXPECT_TRUE(lock.held());
}

} // namespace
} // namespace TalvoKit
