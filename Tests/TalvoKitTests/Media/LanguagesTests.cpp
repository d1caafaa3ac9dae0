/*
 * Checks how language tags and track titles turn into canonical three-letter codes, how titles
 * reveal forced and SDH tracks, and how codes turn into Spanish names. Two tables pair an input
 * with its expected code, and a loop runs each pair through normalize or guessFromTitle. In both,
 * "und" is the answer when nothing usable is found.
 */
#include "TalvoKit/Media/Languages.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

TEST(Languages, NormalizeTurnsTagsIntoCanonicalCodes) {
    // Case, outer blanks and region must not matter: "EN-us" gives "eng" just as "en" would. An
    // unlisted three-character code can pass through, as "xyz" does, and "ñeñ" shows that
    // characters are counted, not its five UTF-8 bytes.
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {std::nullopt, "und"},
        {"", "und"},
        {"  ", "und"},
        {"EN-us", "eng"},
        {"pt_BR", "por"},
        {" Spanish ", "spa"},
        {"es-419", "spa"},
        {"fra", "fre"},
        {"deu", "ger"},
        {"jpn", "jpn"},
        {"xyz", "xyz"},
        {"english sdh", "und"},
        {"qq", "und"},
        {" ES ", "spa"},
        {"zxx", "und"},
        {"Latin", "spa"},
        {"ell", "gre"},
        {"UNDEFINED", "und"},
        {"-en", "eng"},
        {"__", "und"},
        {"hi", "hin"},
        {"inglés", "eng"},
        {"\u00A0fr\u3000", "fre"},
        {"ñeñ", "ñeñ"},
    };
    // The text "(none)" tells a missing input from an empty one in a failure message, since both
    // expect "und".
    for (const auto& [input, expected] : cases)
        EXPECT_EQ(Languages::normalize(input), expected) << input.value_or("(none)");
}

TEST(Languages, GuessFromTitleTakesTheFirstRuleThatMatchesAWholeWord) {
    // "Engels" stays "und" although it begins with "Eng", which on its own gives "eng".
    const std::vector<std::pair<std::optional<std::string>, std::string>> cases = {
        {"Español (Latinoamérica)", "spa"},
        {"Latinoamericano", "und"},
        {"English SDH", "eng"},
        {"ENG", "eng"},
        {"en-GB", "eng"},
        {"Português (Brasil)", "por"},
        {"Français", "fre"},
        {"Deutsch", "ger"},
        {"Italian", "ita"},
        {"Commentary", "und"},
        {"", "und"},
        {std::nullopt, "und"},
        {"Spanish and English", "spa"},
        {"es-mx", "spa"},
        {"Engels", "und"},
    };
    for (const auto& [title, expected] : cases)
        EXPECT_EQ(Languages::guessFromTitle(title), expected) << title.value_or("(none)");
}

TEST(Languages, TitlePatternsForForcedAndSDH) {
    EXPECT_TRUE(Languages::looksForced("Forzados"));
    EXPECT_TRUE(Languages::looksForced("English (Foreign Parts)"));
    EXPECT_TRUE(Languages::looksForced("FORCED"));
    EXPECT_FALSE(Languages::looksForced("Forcedly"));
    EXPECT_FALSE(Languages::looksForced(std::nullopt));
    EXPECT_TRUE(Languages::looksSDH("English SDH"));
    EXPECT_TRUE(Languages::looksSDH("Closed-Caption"));
    EXPECT_TRUE(Languages::looksSDH("hearing impaired"));
    EXPECT_TRUE(Languages::looksSDH("[CC]"));
    EXPECT_FALSE(Languages::looksSDH("Accent"));
    EXPECT_FALSE(Languages::looksSDH("Closed Captions")) << "the word must end there";
    EXPECT_FALSE(Languages::looksSDH(std::nullopt));
}

TEST(Languages, DisplayNameFallsBackToTheCode) {
    EXPECT_EQ(Languages::displayName("eng"), "inglés");
    EXPECT_EQ(Languages::displayName("und"), "desconocido");
    // A code without a display name comes back unchanged.
    EXPECT_EQ(Languages::displayName("hin"), "hin");
    EXPECT_EQ(Languages::displayName("baq"), "baq");
}

} // namespace
} // namespace TalvoKit
