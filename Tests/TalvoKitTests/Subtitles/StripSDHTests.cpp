/*
 * Pins down how StripSDH::text cleans a single subtitle text, without any document around it. One
 * table of inputs runs through one loop, and its rows cover brackets, parentheses, speaker labels,
 * dashes, music notes and spacing. Many rows come in pairs, one that must change and a near twin
 * that must not, so loosening a rule for the first tends to break the second.
 */
#include "TalvoKit/Subtitles/StripSDH.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

struct StripCase {
    const char* name;
    std::string input;
    // Affects round parentheses only; square brackets are removed with either value.
    bool stripParens;
    std::string expected;
};

TEST(StripSDH, CleansEachTextLineByLine) {
    // Dashes depend on what else survives. In "- [tos]\n- Solo yo" the first line empties and is
    // dropped, so the single line left loses its dash and gives "Solo yo"; "- Solo yo" alone had
    // nothing removed and keeps it. Brackets match from the innermost: "[a [b] c] d" loses "[b]",
    // and the spaces left around it collapse to give "[a c] d".
    const std::vector<StripCase> cases = {
        {"only a description", "[música tensa]", false, ""},
        {"description before speech", "[ladra] ¡Quieto!", false, "¡Quieto!"},
        {"parentheses kept by default", "(susurra) Vení", false, "(susurra) Vení"},
        {"parentheses removed on request", "(susurra) Vení", true, "Vení"},
        {"emptied italic pair goes too", "<i>(risas)</i>\nBueno", true, "Bueno"},
        {"nested empty pairs go", "<b><i>[ruido]</i></b> Hola", false, "Hola"},
        {"description line after a dash, dashed speech", "- [grita]\n- ¡Corré!", false, "¡Corré!"},
        {"speaker label on each line", "- JUAN: Hola.\nMARÍA: Chau.", false, "- Hola.\nChau."},
        {"dashed labels on both lines", "-JUAN: Hola.\n— ANA: Chau.", false, "- Hola.\n- Chau."},
        {"en dash label becomes hyphen and space", "– JUAN: Hola.\nBien.", false, "- Hola.\nBien."},
        {"label with digits, point and apostrophe", "AGENT O'NEIL 2.0: Listo", false, "Listo"},
        {"single capital is no label", "A: Hola", false, "A: Hola"},
        {"lower-case is no label", "Juan: Hola", false, "Juan: Hola"},
        {"label longer than 25 characters stays", "ABCDEFGHIJKLMNOPQRSTUVWXYZ: x", false,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ: x"},
        {"music notes only are dropped", "♪ ♪\nHola", false, "Hola"},
        {"lyrics between notes stay", "♪ La cucaracha ♪", false, "♪ La cucaracha ♪"},
        {"bracket over two lines", "[puerta que\nse cierra]\nListo", false, "Listo"},
        {"spaces collapse after a removal", "Hola   [tos]   che", false, "Hola che"},
        {"tabs collapse too", "a\t\t b [tos]", false, "a b"},
        {"lone line loses its dash when the other speaker's line went", "- [tos]\n- Solo yo", false,
         "Solo yo"},
        {"lone dash only becomes empty", "- [suspira]", false, ""},
        {"two dialogue lines keep their dashes", "- Sí.\n- No.", false, "- Sí.\n- No."},
        {"nested brackets leave the outer ones", "[a [b] c] d", false, "[a c] d"},
        {"empty text", "", false, ""},
        {"line of symbols is dropped", "~ * # -\nFin", false, "Fin"},
        {"speaker whose speech is a description", "JUAN: [tose]", false, ""},
        {"a label may end the line", "JUAN:\nHola", false, "Hola"},
        {"a time is no label", "MEET ME AT 5:30 SHARP.", false, "MEET ME AT 5:30 SHARP."},
        {"a verse is no label", "JOHN 3:16, the verse.", false, "JOHN 3:16, the verse."},
        {"a score is no label", "FINAL SCORE 2:1", false, "FINAL SCORE 2:1"},
        {"a label before a time is one", "JOHN: 5:30 sharp.", false, "5:30 sharp."},
        {"a sign laid out with spaces keeps its layout", "  OPEN    24   HOURS  ", false,
         "  OPEN    24   HOURS  "},
        {"a lone dashed line with nothing to remove keeps its dash", "- Solo yo", false, "- Solo yo"},
        {"untouched lines beside a removal stay as written", "[tos]  Hola\n  Calle   Mayor  ", false,
         "Hola\n  Calle   Mayor  "},
        {"nothing removed keeps blank lines too", "Arriba\n\nAbajo", false, "Arriba\n\nAbajo"},
    };
    // The row's name is printed on failure, and EXPECT rather than ASSERT lets the remaining rows
    // run, so one change shows all the rules it touches.
    for (const auto& c : cases)
        EXPECT_EQ(StripSDH::text(c.input, c.stripParens), c.expected) << c.name;
}

} // namespace
} // namespace TalvoKit
