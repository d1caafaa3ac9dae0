#include "TalvoKit/Translate/ComparableText.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

TEST(ComparableText, EnglishInDisguiseReadsAsTheEnglish) {
    const std::string source = "I don't want to go back there.";
    const std::vector<std::string> disguised = {
        "I don't want to go\u200B back there.",  // a zero-width space
        "I don't want to go back there!",        // another final mark
        "I don\u2019t want to go back there.",   // a curly apostrophe
        "I DON'T WANT TO GO BACK THERE",         // capitals, no final mark
        "  I don't want to go\nback there. ",    // another line break, blanks around
        "\uFEFFI don't want to go back there…",  // a byte-order mark, an ellipsis
        "<i>I don't want to go back there.</i>", // tags
        "¡I don't want to go back there!",       // an opening mark
        "Ｉ don't want to go back there.",       // a full-width letter
    };
    for (const auto& text : disguised)
        EXPECT_EQ(ComparableText::of(text), ComparableText::of(source)) << text;
    EXPECT_NE(ComparableText::of("No quiero volver ahí."), ComparableText::of(source));
    EXPECT_NE(ComparableText::of("I don't want to go back"), ComparableText::of(source))
        << "a word less is another text";
}

TEST(ComparableText, DashesAndQuotesFoldToOneForm) {
    EXPECT_EQ(ComparableText::of("\u2014 Say \u201Cyes\u201D."), ComparableText::of("- say \"yes\""));
    EXPECT_EQ(ComparableText::of("«Sí»"), ComparableText::of("\"sí\""));
}

TEST(ComparableText, CountsWordsAsAReaderDoes) {
    EXPECT_EQ(ComparableText::wordCount("Don't go, Anna."), 3U);
    EXPECT_EQ(ComparableText::wordCount("<i>⟪0⟫Hello⟪1⟫ there</i>"), 2U);
    EXPECT_EQ(ComparableText::wordCount("♪ ♪"), 0U);
    EXPECT_EQ(ComparableText::wordCount("¿Qué pasó?"), 2U);
}

} // namespace
} // namespace TalvoKit
