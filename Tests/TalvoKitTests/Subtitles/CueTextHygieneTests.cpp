/*
 * Checks the cleaning of a cue's text, which takes out blank lines and, for SubRip, the counters
 * and timing lines that ended up inside it. Expected results are compared directly and then, where
 * the text allows it, written into a document, rendered and parsed again, to show that a cleaned
 * text survives a file unchanged. The last test covers the form that works on a whole list in
 * place, with its list of changed positions and its care not to copy untouched texts.
 */
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/CueTextHygiene.h"
#include "TalvoKit/Subtitles/SrtDocument.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

// For a text that must stay as it is, cleaned repeats text.
struct HygieneCase {
    std::string name;
    SubtitleFormat format;
    std::string text;
    std::string cleaned;
};

// A readable SubRip timing line, used here as a line inside a cue's text.
const std::string timing = "00:00:03,000 --> 00:00:04,000";

/// The text as it reads back from a file written with it as its first cue's text.
std::string readBack(const std::string& text, SubtitleFormat format) {
    if (format == SubtitleFormat::srt) {
        // The second cue stands guard: a text that broke out into a cue of its own, or swallowed
        // the next one, changes the count of two.
        SrtDocument document(
            {{"1", "00:00:01,000", "00:00:02,000", "", ""}, {"2", "00:00:05,000", "00:00:06,000", "", ""}});
        document.setTexts({text, "Fin"});
        const auto again = SrtDocument::parse(document.render());
        // A wrong count is returned as text such as "(3 cues)", so the caller's comparison fails
        // and shows what happened.
        return again->cues.size() == 2 ? again->cues[0].text
                                       : "(" + std::to_string(again->cues.size()) + " cues)";
    }
    // Text is the last column, so commas in it do not start another field.
    auto document = AssDocument::parse("[Events]\nFormat: Layer, Start, End, Style, Text\n"
                                       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,x\n");
    document->setTexts({text});
    const std::string rendered = document->render();
    // \N is the line break of ASS; two in a row would show an empty line, which cleaning is there
    // to prevent.
    EXPECT_EQ(rendered.find("\\N\\N"), std::string::npos) << rendered;
    return AssDocument::parse(rendered)->texts().at(0);
}

TEST(CueTextHygiene, KeepsOnlyTheLinesAPlayerShowsWithTheRest) {
    const auto srt = SubtitleFormat::srt;
    const auto ass = SubtitleFormat::ass;
    // A number goes when a timing line follows it, with blank lines between them ignored. In "5,
    // 6, timing" the 6 is the counter and 5 stays as text; a year between two words has no timing
    // line after it and stays. ASS texts lose blank lines alone, since a SubRip timing line means
    // nothing there.
    const std::vector<HygieneCase> cases = {
        {"a blank line before the text", srt, "\nHola", "Hola"},
        {"a blank line of spaces, tabs and no-break spaces", srt, "Hola\n \t\u00A0\u3000\nChau",
         "Hola\nChau"},
        {"a blank line of a line break's carriage return", srt, "Hola\r\n\r\nChau", "Hola\r\nChau"},
        {"a blank line between two text lines", srt, "Uno\n\nDos", "Uno\nDos"},
        {"blank lines after the text", srt, "Hola\n\n \n", "Hola"},
        {"a counter and a timing line inside the text", srt, "Hola\n2\n" + timing + "\nChau", "Hola\nChau"},
        {"a counter, a blank line and a timing line", srt, "Hola\n 2\r\n\n" + timing + "\r\nChau",
         "Hola\nChau"},
        {"a timing line alone inside the text", srt, "Hola\n" + timing + "\nChau", "Hola\nChau"},
        {"a timing line in another form", srt, "Hola\n0:0:3,5 -> 0:0:4,5  X1:10\nChau", "Hola\nChau"},
        {"of two numbers before a timing line, the first stays", srt, "5\n6\n" + timing + "\nChau",
         "5\nChau"},
        {"a negative number before a timing line stays", srt, "Hola\n-2\n" + timing, "Hola\n-2"},
        {"an ASS text with an empty line", ass, "Arriba\n\nAbajo", "Arriba\nAbajo"},
        {"an ASS text with blank lines around it", ass, " \nArriba\n\r", "Arriba"},
        // Texts that stay as they are.
        {"a line that is just a number", srt, "Capítulo\n2", "Capítulo\n2"},
        {"a year between two lines", srt, "En\n1984\nllovía", "En\n1984\nllovía"},
        {"a number alone", srt, "1984", "1984"},
        {"arrows in prose", srt, "Ve --> allá\n10:30 -> final\n2 --> 3",
         "Ve --> allá\n10:30 -> final\n2 --> 3"},
        {"tags", srt, "<i>Hola</i>\n<font color=\"red\">Chau</font>",
         "<i>Hola</i>\n<font color=\"red\">Chau</font>"},
        {"a line ending in a carriage return", srt, "Hola\r\nChau", "Hola\r\nChau"},
        {"an ASS text keeps what only SubRip reads as a timing line", ass, "Hola\n2\n" + timing,
         "Hola\n2\n" + timing},
        {"an ASS text with placeholders", ass, "⟪0⟫Hola\n⟪1⟫", "⟪0⟫Hola\n⟪1⟫"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CueTextHygiene::cleaned(c.text, c.format), c.cleaned);
        // Reading unifies line endings, and placeholders stand for the codes of their own event.
        if (c.cleaned.find('\r') == std::string::npos && c.cleaned.find("⟪") == std::string::npos) {
            // Reading back the same text means that no line of it was taken for the start of
            // another cue.
            EXPECT_EQ(readBack(c.cleaned, c.format), c.cleaned);
        }
    }
}

TEST(CueTextHygiene, ATextWithNothingElseToShowComesBackAsItWas) {
    // Emptied, the cue would be one that ffmpeg drops.
    for (const std::string& text :
         std::vector<std::string>{"", " \n\r\n", "2\n" + timing, "\n" + timing + "\n"})
        EXPECT_EQ(CueTextHygiene::cleaned(text, SubtitleFormat::srt), text);
    // The same holds for ASS: the blank lines come back, not an empty string.
    EXPECT_EQ(CueTextHygiene::cleaned("\n \n", SubtitleFormat::ass), "\n \n");
}

TEST(CueTextHygiene, EveryTextIsCleanedAndTheChangedOnesAreNamed) {
    // The first text is too long for the buffer inside std::string, so its characters are on the
    // heap and their address tells whether the string was replaced. A short string would keep its
    // address even if it had been assigned again.
    std::vector<std::string> texts = {"Una línea de texto bastante larga para no caber en el objeto",
                                      "Hola\n\nChau", "2", "Hola\n2\n" + timing + "\nChau", "\nAbajo"};
    const char* const untouched = texts[0].data();
    // Positions count from zero. The text "2" at position 2 is not named, because a number with no
    // timing line after it is kept.
    EXPECT_EQ(CueTextHygiene::clean(texts, SubtitleFormat::srt), (std::vector<std::size_t>{1, 3, 4}));
    EXPECT_EQ(texts, (std::vector<std::string>{"Una línea de texto bastante larga para no caber en el objeto",
                                               "Hola\nChau", "2", "Hola\nChau", "Abajo"}));
    EXPECT_EQ(texts[0].data(), untouched) << "a text with nothing to take out is not copied";

    // A separate copy, so that moving from it leaves the list intact for the last check.
    std::string moved = texts[0];
    const char* const buffer = moved.data();
    // A moved-in text with nothing to remove must come out in the very same buffer.
    EXPECT_EQ(CueTextHygiene::cleaned(std::move(moved), SubtitleFormat::srt).data(), buffer);
    // Cleaning what is already clean changes nothing, so no position is named.
    EXPECT_TRUE(CueTextHygiene::clean(texts, SubtitleFormat::srt).empty());
}

} // namespace
} // namespace TalvoKit
