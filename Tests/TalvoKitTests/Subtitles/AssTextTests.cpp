/*
 * Checks the two halves of shielding ASS codes from a translator. protect() replaces blocks, hard
 * spaces and drawings with numbered placeholders and turns breaks into line feeds, keeping the
 * removed pieces in lists; restore() puts them back, even when the translated text has lost, moved
 * or invented placeholders. For an untouched text, the second must exactly undo the first.
 */
#include "TalvoKit/Subtitles/Ass/AssText.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

using Strings = std::vector<std::string>;

TEST(AssText, PlaceholdersAreNumberedInAngleBrackets) {
    EXPECT_EQ(AssText::placeholder(0), "⟪0⟫");
    EXPECT_EQ(AssText::placeholder(12), "⟪12⟫");
}

struct ProtectCase {
    std::string input;
    AssText::Protected expected;
};

TEST(AssText, ProtectTakesOutBlocksHardSpacesAndBreaks) {
    // Expected values hold the text, the pieces behind the placeholders, the break letters, then
    // what was cut from the front and from the end. A break after a block is not at the front, so
    // "{\an8}\NA" keeps it as a line feed. An unclosed brace is plain text, a drawing without a
    // closing block runs to the end, and \pbo does not start one.
    const std::vector<ProtectCase> cases = {
        {"Sin códigos", {"Sin códigos", {}, {}}},
        {"{\\i1}Hola{\\i0}", {"⟪0⟫Hola⟪1⟫", {"{\\i1}", "{\\i0}"}, {}}},
        {"Uno\\nDos\\NTres", {"Uno\nDos\nTres", {}, {"n", "N"}}},
        {"a\\hb", {"a⟪0⟫b", {"\\h"}, {}}},
        {"{\\pos(1,2)}A\\N{\\c&HFF&}B\\hC", {"⟪0⟫A\n⟪1⟫B⟪2⟫C", {"{\\pos(1,2)}", "{\\c&HFF&}", "\\h"}, {"N"}}},
        {"{abierta sin cierre", {"{abierta sin cierre", {}, {}}},
        {"{{anidado}}", {"{⟪0⟫}", {"{anidado}"}, {}}},
        {"\\x \\\\N", {"\\x \\", {}, {}, "", "\\N"}},
        {"\\N\\NArriba", {"Arriba", {}, {}, "\\N\\N", ""}},
        {"Abajo\\h\\n", {"Abajo", {}, {}, "", "\\h\\n"}},
        {"\\NUno\\NDos\\N", {"Uno\nDos", {}, {"N"}, "\\N", "\\N"}},
        {"{\\an8}\\NA", {"⟪0⟫\nA", {"{\\an8}"}, {"N"}}},
        {"\\N", {"", {}, {}, "\\N", ""}},
        {"{\\p1}m 0 0 l 100 0 100 100{\\p0}Hola",
         {"⟪0⟫⟪1⟫⟪2⟫Hola", {"{\\p1}", "m 0 0 l 100 0 100 100", "{\\p0}"}, {}}},
        {"Hola {\\c&H0000FF&\\p2}m 0 0 l 5 5", {"Hola ⟪0⟫⟪1⟫", {"{\\c&H0000FF&\\p2}", "m 0 0 l 5 5"}, {}}},
        {"{\\pos(1,2)\\pbo0}No es dibujo", {"⟪0⟫No es dibujo", {"{\\pos(1,2)\\pbo0}"}, {}}},
        {"{}", {"⟪0⟫", {"{}"}, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssText::protect(c.input), c.expected) << c.input;
}

struct RestoreCase {
    std::string name;
    std::string text;
    Strings tokens;
    Strings breaks;
    std::string expected;
};

TEST(AssText, RestoreToleratesWhatATranslatorDoesToPlaceholders) {
    const Strings italics = {"{\\i1}", "{\\i0}"};
    // A number selects a piece by index, so with two pieces ⟪7⟫ matches none and is deleted.
    // Brackets whose content cannot be read as a number stay as ordinary text. Unused pieces go in
    // front, and breaks take their recorded letters in order.
    const std::vector<RestoreCase> cases = {
        {"in place", "⟪0⟫Hola⟪1⟫", italics, {}, "{\\i1}Hola{\\i0}"},
        {"moved", "Hola⟪1⟫ ⟪0⟫chau", italics, {}, "Hola{\\i0} {\\i1}chau"},
        {"repeated", "⟪0⟫a⟪0⟫b⟪1⟫", italics, {}, "{\\i1}a{\\i1}b{\\i0}"},
        {"dropped goes to the front", "Hola⟪1⟫", italics, {}, "{\\i1}Hola{\\i0}"},
        {"all dropped keep their order", "Hola", italics, {}, "{\\i1}{\\i0}Hola"},
        {"invented number is deleted", "⟪0⟫Ho⟪7⟫la⟪1⟫", italics, {}, "{\\i1}Hola{\\i0}"},
        {"overflowing number stays",
         "⟪99999999999999999999⟫a⟪0⟫⟪1⟫",
         italics,
         {},
         "⟪99999999999999999999⟫a{\\i1}{\\i0}"},
        {"other scripts' digits stay", "⟪٣⟫⟪0⟫⟪1⟫", italics, {}, "⟪٣⟫{\\i1}{\\i0}"},
        {"largest 64-bit number is out of range", "⟪9223372036854775807⟫x", {}, {}, "x"},
        {"no tokens at all", "⟪0⟫x", {}, {}, "x"},
        {"recorded break letters", "Uno\nDos", {}, {"n"}, "Uno\\nDos"},
        {"an added line gets N", "Uno\nDos\nTres", {}, {"n"}, "Uno\\nDos\\NTres"},
        {"fewer lines ignore surplus breaks", "Uno", {}, {"n", "N"}, "Uno"},
        {"hard space comes back as written", "a⟪0⟫b", {"\\h"}, {}, "a\\hb"},
        {"a dropped block goes in front of the first line",
         "Uno\nDos",
         {"{\\an8}"},
         {"N"},
         "{\\an8}Uno\\NDos"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AssText::restore(c.text, c.tokens, c.breaks), c.expected) << c.name;
}

TEST(AssText, RestoreUndoesProtect) {
    // Includes stray braces, lone brackets and trailing backslashes, which must survive as plain
    // text.
    const Strings texts = {
        "",
        "Plain words, ñandú.",
        "{\\i1}Hola{\\i0}",
        "{\\an8}{\\pos(960,120)}Arriba\\Nabajo\\nmás",
        "a\\hb\\h\\hc",
        "{lone { brace",
        "}{ reversed }{",
        "{{nested}} and {\\b1}{\\b0}",
        "trailing backslash \\",
        "\\\\N double",
        "{\\k25}Ka{\\k30}ra{\\k40}o{\\k20}ke",
        "⟨not ours⟩ «nor these» ⟪ lone",
        "\\N\\N\\n",
        "\\NArriba\\h",
        "{\\p1}m 0 0 l 1 1{\\i1}x{\\p0}y",
    };
    for (const auto& text : texts) {
        const auto protectedText = AssText::protect(text);
        // Passes the whole result, since the pieces cut from both ends must return too, as in
        // "\NArriba\h".
        EXPECT_EQ(AssText::restore(protectedText.text, protectedText), text) << text;
    }
}

} // namespace
} // namespace TalvoKit
