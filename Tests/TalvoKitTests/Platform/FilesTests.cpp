/*
 * Exercises file reading and writing, special files, derived names, the home folder and UUIDs
 * against a real file system. Each fixture test works in a fresh folder that is deleted
 * afterwards, so tests can create links, FIFOs and odd permissions without meeting each other's
 * files. Reading and writing treat links differently: a read is judged by what the link leads to,
 * while a write to a link fails.
 */
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Files.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <pwd.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The UUID keeps tests that run at the same time in separate processes from sharing, and
        // then deleting, one folder.
        folder = Files::temporaryDirectory() / ("files-test-" + Files::newUUID());
        fs::create_directories(folder);
    }
    // remove_all deletes links themselves and does not follow them, so the link to /dev/zero made
    // below is harmless here.
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(FilesTest, WritesAndReadsBackEveryByte) {
    // The explicit length keeps the zero byte: without it the string would end after "a" and the
    // test would miss bytes that text handling tends to alter.
    const std::string bytes("a\0b\xFF\r\n", 6);
    Files::write(folder / "plain", bytes);
    EXPECT_EQ(Files::readAll(folder / "plain"), bytes);
    Files::writeAtomically(folder / "atomic", bytes);
    // The second write meets an existing file, so this covers replacing as well as creating.
    Files::writeAtomically(folder / "atomic", "second");
    EXPECT_EQ(Files::readAll(folder / "atomic"), "second");
    // Two entries are expected, "plain" and "atomic"; a temporary file left behind would be a
    // third.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "no temporary left";
    EXPECT_EQ(Files::sizeOf(folder / "atomic"), 6U);
}

TEST_F(FilesTest, LinesAreReadWholeWhereverTheReadsCutThem) {
    // Lines of every length up to a few hundred bytes, over many 64 KiB reads, the last without
    // its line feed.
    std::vector<std::string> lines;
    std::string bytes;
    // Lengths run from 0 to 330 and start over, so empty lines occur too (k = 0, 331, ...). The
    // changing letter makes a lost or swapped line visible.
    for (std::size_t k = 0; bytes.size() < 300'000; ++k) {
        lines.emplace_back(k % 331, static_cast<char>('a' + k % 26));
        bytes += lines.back() + "\n";
    }
    lines.emplace_back("last");
    bytes += "last";
    Files::write(folder / "lines", bytes);
    std::vector<std::string> read;
    // Each view is copied into a string, so the comparison does not depend on how long the view
    // stays valid after the callback.
    Files::readLines(folder / "lines", [&](std::string_view line) { read.emplace_back(line); });
    EXPECT_EQ(read, lines);
    std::string pieces;
    // Only the joined pieces are compared: where the cuts fall is not part of what is checked.
    Files::read(folder / "lines", [&](std::string_view piece) { pieces += piece; });
    EXPECT_EQ(pieces, bytes);
}

TEST_F(FilesTest, FailuresNameThePath) {
    try {
        Files::readAll(folder / "missing");
        // FAIL returns from the test, so the checks below run only once readAll has thrown.
        FAIL();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), folder / "missing");
    }
    // The parent folder "no" does not exist, and neither way of writing may create it silently.
    EXPECT_THROW(Files::write(folder / "no" / "such", "x"), fs::filesystem_error);
    EXPECT_THROW(Files::writeAtomically(folder / "no" / "such", "x"), fs::filesystem_error);
    // Asking for the size of a missing file gives an empty result, not an exception.
    EXPECT_FALSE(Files::sizeOf(folder / "missing"));
}

TEST_F(FilesTest, OnlyRegularFilesAreReadWhateverTheirName) {
    // A FIFO nobody writes to would block for ever, a device never end: both are refused at once.
    ASSERT_EQ(::mkfifo((folder / "fifo.srt").c_str(), 0600), 0);
    // The entry is a link, but the expected kind is a device: the check must look at the target,
    // or an endless read would follow.
    fs::create_symlink("/dev/zero", folder / "zero.srt");
    fs::create_directory(folder / "folder.srt");
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a table of cases, read in place
    const struct {
        std::string name;
        std::string kind;
    } cases[] = {
        {"fifo.srt", "una tubería (FIFO)"}, {"zero.srt", "un dispositivo"}, {"folder.srt", "una carpeta"}};
    for (const auto& each : cases) {
        const fs::path path = folder / each.name;
        try {
            Files::readAll(path);
            ADD_FAILURE() << each.name << " was read";
        } catch (const Error& error) {
            // The refusal is an Error with a finished Spanish sentence, unlike the
            // filesystem_error thrown for a missing path.
            EXPECT_EQ(std::string(error.what()),
                      "«" + path.string() + "» no es un archivo común: es " + each.kind + ".");
        }
        EXPECT_EQ(Files::specialKind(path), each.kind);
    }
    Files::write(folder / "plain.srt", "1\n");
    EXPECT_EQ(Files::specialKind(folder / "plain.srt"), std::nullopt);
    // A missing file gives the same empty answer as a regular one, so nullopt does not prove that
    // the file exists.
    EXPECT_EQ(Files::specialKind(folder / "missing.srt"), std::nullopt);
}

TEST_F(FilesTest, WritingALinkFailsInsteadOfFollowingIt) {
    const auto victim = folder / "victim";
    Files::write(victim, "keep");
    fs::create_symlink(victim, folder / "link");
    EXPECT_THROW(Files::write(folder / "link", "x"), fs::filesystem_error);
    // The exception alone is not enough: the target could have been emptied on opening, before the
    // failure.
    EXPECT_EQ(Files::readAll(victim), "keep");
}

TEST_F(FilesTest, HiddenSiblingsOfLongNamesSharingABeginningDiffer) {
    // With "1.mkv" the name has 255 bytes, the usual limit for one name on Linux. The 14-byte
    // suffix cannot fit unless the name is shortened, and simply cutting it would make both
    // siblings equal, since they differ only at byte 251.
    const std::string shared(250, 'a');
    const auto first = Files::hiddenSibling(folder / (shared + "1.mkv"), ".doraviva-lock");
    const auto second = Files::hiddenSibling(folder / (shared + "2.mkv"), ".doraviva-lock");
    EXPECT_NE(first, second);
    EXPECT_LE(first.filename().string().size(), 255U);
    EXPECT_TRUE(first.filename().string().ends_with(".doraviva-lock"));
}

TEST_F(FilesTest, WithoutHomeTheHomeFolderComesFromThePasswordDatabase) {
    // NOLINTBEGIN(concurrency-mt-unsafe): no other thread runs in this test
    const char* setHome = std::getenv("HOME");
    // Copied before unsetenv, because the pointer from getenv may not outlive a change to the
    // environment.
    const std::string saved = setHome != nullptr ? setHome : "";
    unsetenv("HOME");
    const auto home = Files::homeDirectory();
    // An empty HOME must count as unset; taken literally it would give an empty path.
    setenv("HOME", "", 1);
    const auto emptyHome = Files::homeDirectory();
    setenv("HOME", saved.c_str(), 1);
    // The entry lives in storage owned by the C library: it is not freed, and a later call may
    // overwrite it.
    const passwd* entry = ::getpwuid(::getuid());
    // NOLINTEND(concurrency-mt-unsafe)
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(home, fs::path(entry->pw_dir)) << "never the root folder by default";
    EXPECT_EQ(emptyHome, fs::path(entry->pw_dir));
}

TEST_F(FilesTest, ExecutableMeansARunnableRegularFile) {
    Files::write(folder / "tool", "#!/bin/sh\n");
    EXPECT_FALSE(Files::isExecutableFile(folder / "tool"));
    // Adds the one bit and keeps the others, so the permission is the only difference between the
    // two answers.
    fs::permissions(folder / "tool", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(Files::isExecutableFile(folder / "tool"));
    // Folders normally carry the execute bit too, where it means search, so testing the bit alone
    // would accept them.
    EXPECT_FALSE(Files::isExecutableFile(folder)) << "a folder is not a program";
    EXPECT_FALSE(Files::isExecutableFile(folder / "missing"));
}

TEST(Files, UUIDsAreFreshAndCanonical) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto uuid = Files::newUUID();
        EXPECT_EQ(uuid.size(), 36U);
        // The 36 characters are 32 hexadecimal digits and 4 hyphens, and the letters must be upper
        // case.
        EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100U);
}

} // namespace
} // namespace TalvoKit
