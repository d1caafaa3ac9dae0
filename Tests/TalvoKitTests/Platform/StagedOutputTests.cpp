/*
 * Checks that output is written to a private hidden folder beside its final place and moved there
 * only by `commit`. Dropping the object without a commit leaves an earlier output as it was and
 * removes the hidden folder. A commit may be refused, by an existing file or by a verifier, and
 * passes on permissions, group and extended attributes. The last tests cover error texts and the
 * removal of what killed or interrupted runs leave behind.
 */
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/ExitCleanup.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/StagedOutput.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <thread>
#include <unistd.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // A directory is listed in no particular order, so names are sorted before they are compared.
    std::sort(names.begin(), names.end());
    return names;
}

/// The one hidden entry of a folder that also holds `visible` files.
fs::path hiddenEntryIn(const fs::path& folder) {
    // Takes the first match in listing order, so it suits folders with a single hidden entry; with
    // none it returns an empty path.
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            return entry.path();
    return {};
}

mode_t modeOf(const fs::path& path) {
    struct stat info {};
    // `lstat` describes a link itself and not its target. If it fails, the test is marked as
    // failed and the zeroed struct gives mode 0.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

mode_t currentUmask() {
    // The mask can be read only by setting it. For a moment it is 0 for the whole process, so it
    // is put back at once and no other thread should be creating files meanwhile.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

const StagedOutput::Options replacing{.replace = true};

TEST(StagedOutput, IsAPrivateFolderBesideTheOutputHoldingItsName) {
    const Testing::TemporaryFolder folder;
    const StagedOutput staged(folder / "Movie.es.mkv", {});
    EXPECT_EQ(staged.path().filename(), "Movie.es.mkv") << "the name tells ffmpeg the format";
    // The file is there before anything has been written to it.
    EXPECT_TRUE(fs::is_regular_file(staged.path()));
    const fs::path hidden = hiddenEntryIn(folder.path());
    EXPECT_TRUE(hidden.filename().string().starts_with(".Movie.es.mkv.")) << hidden;
    EXPECT_NE(hidden.filename().string().find(".doraviva-"), std::string::npos) << hidden;
    EXPECT_TRUE(fs::is_directory(fs::symlink_status(hidden)));
    EXPECT_EQ(modeOf(hidden), 0700U) << "no other account may put anything in it";
    // The temporary object lives at the same time as `staged`, for the same output, so the two
    // must not share a folder.
    EXPECT_NE(StagedOutput(folder / "Movie.es.mkv", {}).path(), staged.path()) << "every one has its own";
}

TEST(StagedOutput, LongNamesSharingABeginningGetHiddenNamesOfTheirOwn) {
    const Testing::TemporaryFolder folder;
    // With `ñ` taking two bytes each name is 240 bytes long. A leading dot, `.doraviva-` and six
    // random characters would make 257, over the limit of 255, so the hidden name has to be
    // shortened. The names differ only near the end, in the part a plain cut would lose.
    const std::string shared(230, 'a');
    const StagedOutput first(folder / (shared + "ñ1.es.mkv"), {});
    const StagedOutput second(folder / (shared + "ñ2.es.mkv"), {});
    std::vector<std::string> hidden;
    for (const auto& name : namesIn(folder.path())) {
        EXPECT_LE(name.size(), 255U) << "fits the limit on one name";
        hidden.push_back(name.substr(0, name.size() - 6)); // less mkdtemp's random part
    }
    // Compared without the random part, which would make the names differ by chance and prove
    // nothing.
    ASSERT_EQ(hidden.size(), 2U);
    EXPECT_NE(hidden[0], hidden[1]) << "the hash of the whole name keeps them apart";
}

TEST(StagedOutput, ReplacesTheOutputOnlyOnCommitAndOnlyWhenAllowed) {
    const Testing::TemporaryFolder folder;
    const auto output = folder.write("out.mkv", "earlier");
    {
        StagedOutput staged(output, replacing);
        Files::write(staged.path(), "half");
        EXPECT_EQ(Files::readAll(output), "earlier");
    } // dropped: a failure or a cancellation
    EXPECT_EQ(Files::readAll(output), "earlier");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out.mkv"}));

    {
        // A file the user has there (or one that appeared while we wrote) stays unless allowed.
        StagedOutput refused(output, {});
        Files::write(refused.path(), "whole");
        try {
            refused.commit();
            FAIL() << "replaced without being asked";
        } catch (const Error& error) {
            EXPECT_STREQ(error.what(), ("Ya existe «" + output.string() + "».").c_str());
        }
    }
    EXPECT_EQ(Files::readAll(output), "earlier");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out.mkv"}));

    // Still alive at the last check, so it is `commit` and not the destructor that has removed the
    // hidden folder.
    StagedOutput staged(output, replacing);
    Files::write(staged.path(), "whole");
    staged.commit();
    EXPECT_EQ(Files::readAll(output), "whole");
    EXPECT_EQ(namesIn(folder.path()), (std::vector<std::string>{"out.mkv"}));
}

TEST(StagedOutput, TheVerifierRunsOnTheStagedFileAndCanRefuseIt) {
    const Testing::TemporaryFolder folder;
    const auto output = folder / "out.srt";
    StagedOutput staged(output, {});
    Files::write(staged.path(), "written");
    // An exception from the verifier comes out of `commit` unchanged and before the output
    // appears. The staged file survives it, so the same object can be committed again below.
    EXPECT_THROW(staged.commit([](const fs::path& path) {
        EXPECT_EQ(Files::readAll(path), "written");
        throw Error("no");
    }),
                 Error);
    EXPECT_FALSE(fs::exists(output));
    staged.commit([](const fs::path& path) { EXPECT_EQ(Files::readAll(path), "written"); });
    EXPECT_EQ(Files::readAll(output), "written");
}

TEST(StagedOutput, ALinkAtTheOutputNameIsReplacedNotFollowed) {
    const Testing::TemporaryFolder folder;
    const auto victim = folder.write("victim", "keep me");
    // The link points at a file with contents of its own; following it, while writing or at the
    // commit, would destroy them.
    fs::create_symlink(victim, folder / "out.mkv");
    StagedOutput staged(folder / "out.mkv", replacing);
    Files::write(staged.path(), "new");
    staged.commit();
    EXPECT_FALSE(fs::is_symlink(folder / "out.mkv"));
    EXPECT_EQ(Files::readAll(folder / "out.mkv"), "new");
    EXPECT_EQ(Files::readAll(victim), "keep me");
}

TEST(StagedOutput, WritesReadsAndRenamesThroughTheFolderItMadeWhateverItsNameBecomes) {
    // What another account that can write beside the output may do while we write: move our
    // folder aside and put a link to a folder of the user's at its name.
    const Testing::TemporaryFolder folder;
    fs::create_directory(folder / "Documents");
    // Has the same file name as the output, so any access that went by the hidden folder's name
    // would follow the planted link and land on this file.
    const auto victim = folder.write("Documents/out.mkv", "the user's own");
    fs::create_directory(folder / "media");
    const auto output = folder / "media" / "out.mkv";
    StagedOutput staged(output, {});
    const fs::path hidden = hiddenEntryIn(folder / "media");
    // From here on the name `hidden` leads elsewhere, while `staged` must keep to the folder it
    // made, now called `.moved`.
    fs::rename(hidden, folder / "media" / ".moved");
    fs::create_directory_symlink(folder / "Documents", hidden);

    Files::write(staged.path(), "translated");
    EXPECT_EQ(Files::readAll(staged.path()), "translated");
    staged.commit();
    EXPECT_EQ(Files::readAll(victim), "the user's own");
    EXPECT_FALSE(fs::is_symlink(output));
    EXPECT_EQ(Files::readAll(output), "translated");
    EXPECT_TRUE(fs::is_symlink(hidden)) << "the link is not ours to remove";
}

TEST(StagedOutput, PermissionsFollowTheSourceAndNeverPassTheUmask) {
    const Testing::TemporaryFolder folder;
    // The most a new file may get. With a mask of 022 it is 0644, so a source of 0600 stays 0600,
    // 0640 stays 0640 and 0777 is cut to 0644.
    const mode_t newFile = 0666 & ~currentUmask();
    for (const mode_t source : {0600U, 0640U, 0777U}) {
        SCOPED_TRACE(source);
        const auto input = folder.write("in.mkv", "source");
        fs::permissions(input, static_cast<fs::perms>(source));
        const auto output = folder / "out.mkv";
        // Replacing is allowed because the output of the previous round is still there from the
        // second round on.
        StagedOutput staged(output, {.permissionsOf = input, .replace = true});
        Files::write(staged.path(), "copy");
        staged.commit();
        EXPECT_EQ(modeOf(output), source & newFile);
    }
}

TEST(StagedOutput, ReplacingKeepsTheEarlierFilesGroupAndExtendedAttributes) {
    const Testing::TemporaryFolder folder;
    const auto output = folder.write("out.mkv", "earlier");
    constexpr std::string_view note = "bought in 2019";
    if (::setxattr(output.c_str(), "user.note", note.data(), note.size(), 0) != 0)
        GTEST_SKIP() << "this file system keeps no extended attributes";
    const gid_t otherGroup = 65534; // nogroup, for a test run with the power to give it
    // An owner of -1 leaves the owner alone. An ordinary account may not give a file to this
    // group, and then the group is not checked.
    const bool canChangeGroup = ::chown(output.c_str(), static_cast<uid_t>(-1), otherGroup) == 0;

    // The commit puts a new file at the name, so whatever belonged to the earlier file is lost
    // unless it is carried over.
    StagedOutput staged(output, replacing);
    Files::write(staged.path(), "new");
    staged.commit();
    std::array<char, 64> value{};
    const ssize_t length = ::getxattr(output.c_str(), "user.note", value.data(), value.size());
    // `getxattr` returns -1 when it fails. Raising that to 0 gives an empty string and a plain
    // mismatch, where the cast alone would ask for an enormous length.
    EXPECT_EQ(std::string(value.data(), static_cast<std::size_t>(std::max<ssize_t>(length, 0))), note);
    if (canChangeGroup) {
        struct stat info {};
        ::stat(output.c_str(), &info);
        EXPECT_EQ(info.st_gid, otherGroup);
    }
}

TEST(StagedOutput, FailuresNameTheOutputInSpanish) {
    const Testing::TemporaryFolder folder;
    // The name is 304 bytes long and fails in the constructor, before there is anything to write
    // to.
    const auto output = folder / (std::string(300, 'x') + ".mkv");
    try {
        const StagedOutput staged(output, {});
        FAIL();
    } catch (const Error& error) {
        EXPECT_STREQ(
            error.what(),
            ("El nombre «" + output.string() + "» es demasiado largo para el sistema de archivos.").c_str());
    }
    EXPECT_TRUE(namesIn(folder.path()).empty()) << "nothing left behind";
    try {
        const StagedOutput staged(folder / "missing" / "out.mkv", {});
        FAIL();
    } catch (const Error& error) {
        // The exact reason is left open here; what counts is that the message names the output and
        // not the hidden folder.
        EXPECT_NE(std::string(error.what()).find("«" + (folder / "missing" / "out.mkv").string() + "»"),
                  std::string::npos)
            << error.what();
    }
}

TEST(StagedOutput, SpeaksOfTheOutputWhereAProgramNamedTheStagedFile) {
    const Testing::TemporaryFolder folder;
    const StagedOutput staged(folder / "out.mkv", {});
    // Programs report the path they were given, which means nothing to the user, so the staged
    // path inside their text is exchanged for the output's.
    EXPECT_EQ(staged.speakingOfOutput(staged.path().string() + ": No space left on device"),
              (folder / "out.mkv").string() + ": No space left on device");
}

TEST(StagedOutput, LeftoversOfKilledRunsAreRemovedAndNothingElse) {
    const Testing::TemporaryFolder folder;
    const auto output = folder / "out.mkv";
    // Built like a real leftover: the output's hidden name with six last characters, and a folder
    // with a file in it.
    const fs::path leftover = Files::hiddenSibling(output, ".doraviva-Ab12Cd");
    fs::create_directory(leftover);
    Files::write(leftover / "out.mkv", "truncated");
    const std::string sameShapeFile = Files::hiddenSibling(output, ".doraviva-Zz99Yy").filename().string();
    // Near misses, all written as plain files: a hidden name belonging to another output, a file
    // with the very shape of a leftover, an ending of four characters instead of six, and the
    // output itself.
    const std::vector<std::string> others = {
        Files::hiddenSibling(folder / "other.mkv", ".doraviva-Ab12Cd").filename().string(), sameShapeFile,
        ".out.mkv.doraviva-lock", "out.mkv"};
    for (const auto& name : others)
        folder.write(name, "user");
    StagedOutput::removeLeftovers(output);
    auto expected = others;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(folder.path()), expected) << "only a folder of ours of the staged shape goes";
}

TEST(StagedOutput, AnExitAtOnceRemovesTheStagedFile) {
    const Testing::TemporaryFolder folder;
    // Stays alive while another thread removes its folder, so the destructor later finds the work
    // already done. The thread is joined first, so the check sees the finished result.
    const StagedOutput staged(folder / "out.mkv", {});
    Files::write(staged.path(), "half");
    // As the thread that waits for a second interrupt does before it exits.
    std::thread([] { ExitCleanup::removeAll(); }).join();
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

} // namespace
} // namespace TalvoKit
