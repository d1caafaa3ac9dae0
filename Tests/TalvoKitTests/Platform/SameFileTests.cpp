/*
 * Asks whether writing to one path would overwrite a given source file, using real files, links
 * and folders. The two arguments of `wouldReplace` play different parts: a link at the written
 * path counts as itself, while a link given as the source stands for its target. One test needs a
 * folder that keeps letter case and the other a file system that folds it, so the second is
 * skipped where none can be had.
 */
#include "Support/CaseFoldingFolder.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/SameFile.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

TEST(SameFile, NamesLinksAndLetterCaseOnAFolderThatKeepsCase) {
    const Testing::TemporaryFolder folder;
    const auto source = folder.write("Movie.mkv", "video");
    fs::create_directories(folder / "sub");
    fs::create_hard_link(source, folder / "hard.mkv");
    fs::create_symlink(source, folder / "link.mkv");
    fs::create_directory_symlink(folder.path(), folder / "here");
    // Becomes a second entry only where case is kept; on a folding file system this would
    // overwrite `Movie.mkv`.
    folder.write("MOVIE.MKV", "another video");

    struct Case {
        fs::path written;
        bool replaces;
    };
    for (const auto& [written, replaces] : std::vector<Case>{
             {folder / "Movie.mkv", true},
             {folder / "sub" / ".." / "." / "Movie.mkv", true},
             {folder / "here" / "Movie.mkv", true}, // a linked folder is followed
             {folder / "hard.mkv", true},
             {folder / "link.mkv", false},  // the link itself is replaced, the source stays
             {folder / "MOVIE.MKV", false}, // two entries, two files
             {folder / "movie.mkv", false}, // no such entry: this folder keeps case
             {folder / "Movie.es.mkv", false},
         }) {
        EXPECT_EQ(SameFile::wouldReplace(written, source), replaces) << written;
    }
    // The mirror of the `link.mkv` row above: the same two files with the arguments swapped give
    // the opposite answer.
    EXPECT_TRUE(SameFile::wouldReplace(source, folder / "link.mkv"))
        << "a source given as a link is followed";
}

TEST(SameFile, LetterCaseOnAFileSystemThatFoldsIt) {
    const Testing::CaseFoldingFolder fat;
    // Must come before the first use of `path()`, as there may be no folder to write in.
    if (fat.unavailable())
        GTEST_SKIP() << *fat.unavailable();
    const auto source = fat.path() / "Movie.mkv";
    Files::write(source, "video");
    fs::create_directories(fat.path() / "Dir");
    Files::write(fat.path() / "Dir" / "clip.mkv", "video");

    for (const auto& written : {fat.path() / "MOVIE.MKV", fat.path() / "movie.mkv", fat.path() / "Movie.MKV"})
        EXPECT_TRUE(SameFile::wouldReplace(written, source)) << written;
    EXPECT_TRUE(SameFile::wouldReplace(fat.path() / "DIR" / "CLIP.mkv", fat.path() / "Dir" / "clip.mkv"))
        << "folders fold too";
    EXPECT_FALSE(SameFile::wouldReplace(fat.path() / "Movie.es.mkv", source));
    EXPECT_TRUE(SameFile::wouldReplace(fat.path() / "NEW.es.mkv", fat.path() / "new.es.mkv"))
        << "two outputs that do not exist yet: the folder's other entries tell";
}

} // namespace
} // namespace TalvoKit
