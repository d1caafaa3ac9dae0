/*
 * Checks how a glossary of originals and translations is matched, merged, stored as tab-separated
 * text and kept in a folder. Matching and merging work on entries in memory; the file tests parse,
 * render, rewrite and append; the folder tests sit on top and follow each save to the folder or,
 * when that cannot be written, to the application's own place. Many expectations are exact bytes
 * or whole Spanish messages, so a change of wording, spacing or entry order fails here.
 */
#include "Support/ErrorOf.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/FolderGuide.h"
#include "TalvoKit/Translate/Glossary.h"
#include "TalvoKit/Translate/GlossaryError.h"
#include "TalvoKit/Translate/GlossaryFile.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

// One row of the matching table. With plural set, the phrase may also carry a plural ending in the
// text; without it the words must be the same, letter case aside.
struct OccurrenceCase {
    std::string text;
    std::string phrase;
    bool plural;
    bool occurs;
};

TEST(GlossaryTest, MatchesWholeWordsWithLetterCaseFolded) {
    // A match needs a word boundary on both sides: the apostrophe in WINTERFELL's is one, the s of
    // Winterfells and the Old of OldWinterfell are not. Folding reaches accented letters, so ÁNGEL
    // meets ángel. With plural on, s (maestres) and es (Ángeles) count as endings, but os
    // (Starkos) does not. An empty text or an empty phrase matches nothing.
    const std::vector<OccurrenceCase> cases = {
        {"Back to Winterfell.", "Winterfell", false, true},
        {"WINTERFELL's walls", "Winterfell", false, true},
        {"winterfell", "Winterfell", false, true},
        {"Winterfells", "Winterfell", false, false},
        {"OldWinterfell", "Winterfell", false, false},
        {"la Guardia de la Noche", "guardia de la noche", false, true},
        {"ÁNGEL llegó", "ángel", false, true},
        {"los Ángeles", "Ángel", false, false},
        {"los Ángeles", "Ángel", true, true},
        {"dos maestres", "maestre", true, true},
        {"tres dragones", "dragón", true, false}, // an accent that moves is not a plural ending
        {"los Starkos", "Stark", true, false},
        {"", "Stark", false, false},
        {"Stark", "", false, false},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.text + " / " + row.phrase);
        EXPECT_EQ(Glossary::occursIn(row.text, row.phrase, row.plural), row.occurs);
    }
}

TEST(GlossaryTest, KeepsTheFirstEntryOfAnOriginalAndMergesBelowIt) {
    Glossary user({{.original = "Winterfell", .translation = "Invernalia"},
                   {.original = "winterfell", .translation = "Invierno"},
                   {.original = "Jon Snow", .translation = "Jon Nieve", .note = "bastardo"}});
    // Three entries go in and two stay: winterfell is the same original as Winterfell once case is
    // folded, and the earlier one wins.
    ASSERT_EQ(user.size(), 2U);
    EXPECT_EQ(user.find("WINTERFELL")->translation, "Invernalia");

    const Glossary proposed({{.original = "Winterfell", .translation = "Invierno", .proposed = true},
                             {.original = "Arya", .translation = "Arya", .proposed = true}});
    // The glossary that mergedWith is called on has priority. Its Invernalia beats the proposed
    // Invierno, and Arya, the one original it lacks, goes after its own two entries.
    const Glossary merged = user.mergedWith(proposed);
    EXPECT_EQ(merged.originals(), (std::vector<std::string>{"Winterfell", "Jon Snow", "Arya"}));
    EXPECT_EQ(merged.translations(), (std::vector<std::string>{"Invernalia", "Jon Nieve", "Arya"}));
    // The winning entry is kept whole, flag included, so a proposal for the same original does not
    // mark the user's entry as proposed.
    EXPECT_FALSE(merged.find("Winterfell")->proposed);

    // Arya is in the first text and Winterfell in the second, the reverse of their places in the
    // glossary, so the result shows which order rules.
    const auto found = merged.entriesIn({"Hello, arya.", "We ride for Winterfell"});
    ASSERT_EQ(found.size(), 2U);
    EXPECT_EQ(found[0]->original, "Winterfell") << "entry order, not text order";
    EXPECT_EQ(found[1]->original, "Arya");
    EXPECT_TRUE(merged.entriesIn({"Jon", "Snow"}).empty()) << "a phrase does not span two texts";
}

TEST(GlossaryFileTest, ReadsEntriesNotesCommentsAndProposals) {
    // Covers what the parser must tolerate: a byte order mark, both kinds of line ending, blank
    // lines, spaces around fields, indented comments and a last line with no line feed. A final
    // column reading # propuesto sets the proposed flag and does not become a note, whether it is
    // the third column (Arya) or the fourth (Maester); repeated, as for Stark, it still leaves the
    // note empty.
    const std::string bytes = "\xEF\xBB\xBF# a comment\r\n"
                              "Winterfell\tInvernalia\r\n"
                              "\n"
                              "  Jon Snow \t Jon Nieve \tel bastardo\n"
                              "   # an indented comment\n"
                              "Arya\tArya\t# propuesto\n"
                              "Maester\tmaestre\tsabio\t# propuesto\n"
                              "Stark\tStark\t# propuesto\t# propuesto";
    const Glossary glossary = GlossaryFile::parse(bytes, "g.tsv");
    EXPECT_EQ(glossary.entries(),
              (std::vector<Glossary::Entry>{
                  {.original = "Winterfell", .translation = "Invernalia"},
                  {.original = "Jon Snow", .translation = "Jon Nieve", .note = "el bastardo"},
                  {.original = "Arya", .translation = "Arya", .proposed = true},
                  {.original = "Maester", .translation = "maestre", .note = "sabio", .proposed = true},
                  {.original = "Stark", .translation = "Stark", .proposed = true},
              }));
    // Compares entries and not bytes, since the comments, blank lines and padding of the source
    // are no part of a Glossary.
    EXPECT_EQ(GlossaryFile::parse(GlossaryFile::render(glossary), "g.tsv").entries(), glossary.entries())
        << "what is written reads back the same";
}

TEST(GlossaryFileTest, NamesTheLineAndTheFaultOfABadFile) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Winterfell\tInvernalia\nArya Stark\n",
         "La línea 2 del glosario «g.tsv» no tiene traducción: separá el original y la traducción con un "
         "tabulador."},
        {"Winterfell Invernalia", "La línea 1 del glosario «g.tsv» no tiene traducción: separá el original y "
                                  "la traducción con un tabulador."},
        {"\tInvernalia", "La línea 1 del glosario «g.tsv» no tiene el original antes del tabulador."},
        {"Winterfell\t  \tnota", "La línea 1 del glosario «g.tsv» no tiene la traducción de «Winterfell»."},
        {"a\tb\tc\td",
         "La línea 1 del glosario «g.tsv» tiene 4 columnas; van el original, la traducción y, si "
         "querés, una nota, separados por tabuladores."},
        {"Winterfell\tInvernalia\n# x\nWINTERFELL\tInvierno",
         "La línea 3 del glosario «g.tsv» repite «WINTERFELL», que ya está en la línea 1."},
        {"Winterfell\tInvern\xE1lia",
         "El glosario «g.tsv» no es texto UTF-8: guardalo con la codificación UTF-8."},
    };
    for (const auto& testCase : cases) {
        const std::string& bytes = testCase.first;
        const std::string& message = testCase.second;
        SCOPED_TRACE(bytes);
        EXPECT_STREQ(Testing::errorOf<GlossaryError>([&] { GlossaryFile::parse(bytes, "g.tsv"); }).what(),
                     message.c_str());
    }
}

TEST(GlossaryFileTest, RewritingKeepsCommentsAndTheLinesOfEntriesStillThere) {
    const Testing::TemporaryFolder folder;
    const auto path = folder.write("g.tsv", "# Temporada 1\r\n"
                                            "Winterfell\tInvernalia\n"
                                            "\n"
                                            "# la familia\n"
                                            "Arya\tArya\t# propuesto\n"
                                            "Sansa\tSansa");
    // Against the old file, Bran is new, Sansa is gone, Arya gains a note and loses the proposal
    // mark, and winterfell changes only its letter case. The order differs too, to show that the
    // file's order wins.
    const Glossary edited(std::vector<Glossary::Entry>{
        {.original = "Bran", .translation = "Bran"},
        {.original = "Arya", .translation = "Arya", .note = "la menor"},
        {.original = "winterfell", .translation = "Invernalia"},
    });
    GlossaryFile::write(path, edited);
    // Surviving entries stay on their old lines under their comments, in their new spelling, and
    // Bran goes to the end. Line endings come out as plain line feeds, the last line included.
    EXPECT_EQ(Files::readAll(path), "# Temporada 1\n"
                                    "winterfell\tInvernalia\n"
                                    "\n"
                                    "# la familia\n"
                                    "Arya\tArya\tla menor\n"
                                    "Bran\tBran\n");

    // This line has no tab, so it does not parse. The rewrite needs the old lines to keep their
    // comments, and it must fail before it touches the file.
    Files::write(path, "Winterfell\n");
    EXPECT_THROW(GlossaryFile::write(path, edited), GlossaryError);
    EXPECT_EQ(Files::readAll(path), "Winterfell\n") << "a file that cannot be read is left as it is";
}

TEST(GlossaryFileTest, AppendingKeepsEveryLineTheUserWrote) {
    const Testing::TemporaryFolder folder;
    const std::string mine = "# mis nombres\nWinterfell\tInvernalia\tsin artículo"; // no final line feed
    const auto path = folder.write("g.tsv", mine);
    // The text above ends in the middle of a line. Without a line feed put in first, Arya would
    // run into the note sin artículo and the entry would be lost.
    GlossaryFile::append(path, {{.original = "Arya", .translation = "Arya", .proposed = true}});
    EXPECT_EQ(Files::readAll(path), mine + "\nArya\tArya\t# propuesto\n");

    // The tab and the line feed each become a space, which is why the entry is found as Castle
    // Black.
    GlossaryFile::append(path, {{.original = "Castle\tBlack", .translation = "Castillo\nNegro"}});
    EXPECT_EQ(GlossaryFile::read(path).find("Castle Black")->translation, "Castillo Negro")
        << "a tab or a line break typed into a field cannot make columns or lines";

    const auto fresh = folder / "new.tsv";
    GlossaryFile::append(fresh, {{.original = "Arya", .translation = "Arya", .proposed = true}});
    EXPECT_EQ(GlossaryFile::read(fresh).size(), 1U);
    EXPECT_TRUE(Files::readAll(fresh).starts_with("# ")) << "a new file says how it is written";
    // A missing file has two outcomes: readIfPresent returns nothing, while read throws an error
    // for the user.
    EXPECT_FALSE(GlossaryFile::readIfPresent(folder / "none.tsv"));
    EXPECT_TRUE(
        std::string(Testing::errorOf<GlossaryError>([&] { GlossaryFile::read(folder / "none.tsv"); }).what())
            .starts_with("No pude leer el glosario «"));
}

TEST(FolderGuideTest, KeepsTheGlossaryAndInstructionsInTheFolder) {
    const Testing::TemporaryFolder root;
    const fs::path season = root / "Temporada 1";
    fs::create_directories(season);
    // The guide takes the folder it serves and then the application's place, which is used when
    // the folder cannot be written. With neither file present it reads as empty and does not fail.
    const FolderGuide guide(season, root / "app");
    EXPECT_TRUE(guide.glossary().empty());
    EXPECT_EQ(guide.instructions(), "");

    const Glossary glossary(
        std::vector<Glossary::Entry>{{.original = "Winterfell", .translation = "Invernalia"}});
    EXPECT_EQ(guide.saveGlossary(glossary), FolderGuide::Place::folder);
    EXPECT_EQ(guide.saveInstructions("  Tratá de usted al rey.\n"), FolderGuide::Place::folder);
    EXPECT_TRUE(fs::exists(season / "doraviva-glosario.tsv"));
    // A second guide on the same folder shows that the data came from disk and not from the memory
    // of the first. The instructions come back without their outer spaces and line feed.
    EXPECT_EQ(FolderGuide(season, root / "app").glossary().entries(), glossary.entries());
    EXPECT_EQ(FolderGuide(season, root / "app").instructions(), "Tratá de usted al rey.");
    EXPECT_EQ(guide.saveInstructions(""), FolderGuide::Place::folder);
    EXPECT_FALSE(fs::exists(season / "doraviva-indicaciones.txt")) << "an empty text removes them";
    EXPECT_FALSE(fs::exists(root / "app")) << "nothing went to the application's data";
}

TEST(FolderGuideTest, AFolderThatCannotBeWrittenLeavesItsEntriesToTheApplication) {
    const Testing::TemporaryFolder root;
    const Testing::ReadOnlyFolder season(root / "Temporada 1");
    // Where the folder cannot be made read-only, the saves below would succeed in it and prove
    // nothing, so the test is skipped.
    if (!season.reason().empty())
        GTEST_SKIP() << season.reason();
    // Both files must be written before the folder is locked.
    Files::write(root / "Temporada 1" / "doraviva-glosario.tsv", "Winterfell\tInvernalia\n");
    Files::write(root / "Temporada 1" / "doraviva-indicaciones.txt", "Tratá de usted al rey.\n");
    season.makeReadOnly();
    const FolderGuide guide(root / "Temporada 1", root / "app");

    const Glossary more = guide.glossary().mergedWith(
        Glossary(std::vector<Glossary::Entry>{{.original = "Arya", .translation = "Arya"}}));
    EXPECT_EQ(guide.saveGlossary(more), FolderGuide::Place::application);
    // The proposal joins what the save above left with the application; it must not replace it, or
    // Arya would be missing from the list below.
    EXPECT_EQ(guide.addProposed({{.original = "Stark", .translation = "Stark", .proposed = true}}),
              FolderGuide::Place::application);
    EXPECT_EQ(guide.glossary().originals(), (std::vector<std::string>{"Winterfell", "Arya", "Stark"}));
    EXPECT_TRUE(guide.glossary().find("Stark")->proposed);
    // The return value tells where the text went, not that it is now in force: the folder's
    // instructions still hide it.
    EXPECT_EQ(guide.saveInstructions("Otra cosa."), FolderGuide::Place::application);
    EXPECT_EQ(guide.instructions(), "Tratá de usted al rey.") << "the folder's own file still comes first";
    EXPECT_EQ(Files::readAll(root / "Temporada 1" / "doraviva-glosario.tsv"), "Winterfell\tInvernalia\n");

    // This guide is given no application place, so a refused folder leaves nothing to fall back on
    // and the save throws.
    const FolderGuide nowhere(root / "Temporada 1", {});
    EXPECT_THROW(nowhere.saveGlossary(more), std::exception) << "no place left: the caller is told";
}

} // namespace
} // namespace TalvoKit
