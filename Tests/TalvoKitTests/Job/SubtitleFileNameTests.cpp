/*
 * Checks two functions on subtitle file names against one table: the name a Spanish file gets
 * beside its source, and the language code read from that source name. Both get the same path, so
 * a row shows whether a part of the name was taken as a language, with "und" where none was found.
 */
#include "TalvoKit/Job/SubtitleFileName.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

struct NameCase {
    std::string source;
    std::string extension;
    // When true, the SDH part is dropped: Movie.en.sdh.forced.srt gives Movie.es.forced.srt. With
    // false, Movie.en.SDH.srt keeps it.
    bool withoutSDH;
    std::string spanish;
    std::string language;
};

TEST(SubtitleFileName, TheLanguagePartIsReplacedOrAddedAndTheFlagsKept) {
    // Parts that are not languages stay and .es goes after them, as with xyz, 2019 and 1080p. In
    // en.srt the part is the whole name, so it is kept too.
    const std::vector<NameCase> cases = {
        {"/m/Movie.en.srt", ".srt", false, "/m/Movie.es.srt", "eng"},
        {"/m/Movie.eng.forced.srt", ".srt", false, "/m/Movie.es.forced.srt", "eng"},
        {"/m/Movie.srt", ".srt", false, "/m/Movie.es.srt", "und"},
        {"/m/Movie.English.ass", ".ass", false, "/m/Movie.es.ass", "eng"},
        {"/m/Movie.en-US.srt", ".srt", false, "/m/Movie.es.srt", "eng"},
        {"/m/Movie.pt-BR.srt", ".srt", false, "/m/Movie.es.srt", "por"},
        {"/m/Movie.fre.default.srt", ".srt", false, "/m/Movie.es.default.srt", "fre"},
        {"/m/Movie.es.srt", ".srt", false, "/m/Movie.es.srt", "spa"},
        {"/m/Movie.spa.forced.srt", ".srt", false, "/m/Movie.es.forced.srt", "spa"},
        {"/m/Movie.en.SDH.srt", ".srt", false, "/m/Movie.es.SDH.srt", "eng"},
        {"/m/Movie.en.sdh.forced.srt", ".srt", true, "/m/Movie.es.forced.srt", "eng"},
        {"/m/Movie.Forced.srt", ".srt", false, "/m/Movie.es.Forced.srt", "und"},
        {"/m/Show.S01E02.1080p.srt", ".srt", false, "/m/Show.S01E02.1080p.es.srt", "und"},
        {"/m/Movie.2019.srt", ".srt", false, "/m/Movie.2019.es.srt", "und"},
        {"/m/Movie.xyz.srt", ".srt", false, "/m/Movie.xyz.es.srt", "und"},
        {"/m/en.srt", ".srt", false, "/m/en.es.srt", "und"},
        {"/m/Old.Show.SSA", ".ass", false, "/m/Old.Show.es.ass", "und"},
        {"/m/Video.mkv", ".srt", false, "/m/Video.es.srt", "und"},
        {"/m/Video.mp4", ".ass", false, "/m/Video.es.ass", "und"},
        {"Movie.en.srt", ".srt", false, "Movie.es.srt", "eng"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SubtitleFileName::spanish(c.source, c.extension, c.withoutSDH), c.spanish) << c.source;
        EXPECT_EQ(SubtitleFileName::language(c.source), c.language) << c.source;
    }
}

} // namespace
} // namespace TalvoKit
