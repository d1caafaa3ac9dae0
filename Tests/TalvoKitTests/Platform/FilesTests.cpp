#include "TalvoKit/Platform/Files.h"

#include <gtest/gtest.h>
#include <set>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

class FilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = Files::temporaryDirectory() / ("files-test-" + Files::newUUID());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }
    fs::path folder;
};

TEST_F(FilesTest, WritesAndReadsBackEveryByte) {
    const std::string bytes("a\0b\xFF\r\n", 6);
    Files::write(folder / "plain", bytes);
    EXPECT_EQ(Files::readAll(folder / "plain"), bytes);
    Files::writeAtomically(folder / "atomic", bytes);
    Files::writeAtomically(folder / "atomic", "second");
    EXPECT_EQ(Files::readAll(folder / "atomic"), "second");
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2)
        << "no temporary left";
    EXPECT_EQ(Files::sizeOf(folder / "atomic"), 6U);
}

TEST_F(FilesTest, FailuresNameThePath) {
    try {
        Files::readAll(folder / "missing");
        FAIL();
    } catch (const fs::filesystem_error& error) {
        EXPECT_EQ(error.path1(), folder / "missing");
    }
    EXPECT_THROW(Files::write(folder / "no" / "such", "x"), fs::filesystem_error);
    EXPECT_THROW(Files::writeAtomically(folder / "no" / "such", "x"), fs::filesystem_error);
    EXPECT_FALSE(Files::sizeOf(folder / "missing"));
}

TEST_F(FilesTest, ExecutableMeansARunnableRegularFile) {
    Files::write(folder / "tool", "#!/bin/sh\n");
    EXPECT_FALSE(Files::isExecutableFile(folder / "tool"));
    fs::permissions(folder / "tool", fs::perms::owner_exec, fs::perm_options::add);
    EXPECT_TRUE(Files::isExecutableFile(folder / "tool"));
    EXPECT_FALSE(Files::isExecutableFile(folder)) << "a folder is not a program";
    EXPECT_FALSE(Files::isExecutableFile(folder / "missing"));
}

TEST(Files, UUIDsAreFreshAndCanonical) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const auto uuid = Files::newUUID();
        EXPECT_EQ(uuid.size(), 36U);
        EXPECT_EQ(uuid.find_first_of("abcdef"), std::string::npos);
        seen.insert(uuid);
    }
    EXPECT_EQ(seen.size(), 100U);
}

} // namespace
} // namespace TalvoKit
