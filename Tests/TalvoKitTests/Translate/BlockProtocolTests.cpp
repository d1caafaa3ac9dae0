#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/SpanishVariant.h"
#include "TalvoKit/Translate/Translator.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

using Blocks = std::map<long long, std::string>;

TEST(BlockProtocol, BuildsMarkerLinesWithoutTrailingLineFeed) {
    EXPECT_EQ(BlockProtocol::marker(7), "#@#7#@#");
    EXPECT_EQ(BlockProtocol::build({{1, "a"}, {2, "b"}}), "#@#1#@#\na\n#@#2#@#\nb");
    EXPECT_EQ(BlockProtocol::build({{1, "two\nlines"}}), "#@#1#@#\ntwo\nlines");
    EXPECT_EQ(BlockProtocol::build({}), "");
}

struct SplitCase {
    const char* name;
    std::string answer;
    Blocks blocks;
};

TEST(BlockProtocol, SplitsTrickyAnswers) {
    const std::vector<SplitCase> cases = {
        {"sentence before the first marker", "Aquí van:\n#@#1#@#\nHola", {{1, "Hola"}}},
        {"spaces and tabs around markers", " \t#@#1#@#\t \nUno\n\t#@#2#@#  \nDos", {{1, "Uno"}, {2, "Dos"}}},
        {"marker followed by text is text", "#@#1#@#\nUno\n#@#2#@# Dos\nmás", {{1, "Uno\n#@#2#@# Dos\nmás"}}},
        {"marker inside a line is text", "#@#1#@#\nver #@#2#@#", {{1, "ver #@#2#@#"}}},
        {"duplicate keeps the last", "#@#1#@#\nA\n#@#2#@#\nB\n#@#2#@#\nC", {{1, "A"}, {2, "C"}}},
        {"adjacent markers give an empty block", "#@#1#@#\n#@#2#@#\nB", {{1, ""}, {2, "B"}}},
        {"line feed only block is empty", "#@#1#@#\n\n#@#2#@#\nB", {{1, ""}, {2, "B"}}},
        {"inner line feeds and leading spaces stay",
         "#@#1#@#\n\n\n  uno\n\ndos  \t\n\n#@#2#@#\nB\n\n",
         {{1, "  uno\n\ndos"}, {2, "B"}}},
        {"trailing white space beyond blanks goes", "#@#3#@#\nfin\u00A0\r\n", {{3, "fin"}}},
        {"number beyond 64 bits loses its block", "#@#99999999999999999999#@#\nX\n#@#1#@#\nY", {{1, "Y"}}},
        {"leading zeros are the same number", "#@#01#@#\nX", {{1, "X"}}},
        {"no markers", "Nada que ver", {}},
        {"markers end at any line terminator",
         "#@#1#@#\r\nUno\r#@#2#@#\rDos\u2028#@#3#@#\u0085Tres\f#@#4#@#\vCuatro",
         {{1, "\r\nUno"}, {2, "\rDos"}, {3, "\u0085Tres"}, {4, "\vCuatro"}}},
        {"a number in other decimal digits is that number",
         "#@#1#@#\nUno\n#@#\u0662#@#\nOtro",
         {{1, "Uno"}, {2, "Otro"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlockProtocol::split(c.answer), c.blocks) << c.name;
}

TEST(SpanishVariant, RoundTripsThroughItsRawValue) {
    ASSERT_EQ(allSpanishVariants.size(), 4U);
    EXPECT_EQ(allSpanishVariants.front(), SpanishVariant::neutro);
    EXPECT_EQ(allSpanishVariants.back(), SpanishVariant::espana);
    for (const auto variant : allSpanishVariants)
        EXPECT_EQ(spanishVariantFromRaw(rawValue(variant)), variant);
    EXPECT_EQ(rawValue(SpanishVariant::espana), "espana");
    EXPECT_EQ(label(SpanishVariant::espana), "España");
    EXPECT_EQ(label(SpanishVariant::neutro), "Neutro (recomendado)");
    EXPECT_EQ(spanishVariantFromRaw("Neutro"), std::nullopt);
    EXPECT_EQ(spanishVariantFromRaw("españa"), std::nullopt);
    EXPECT_EQ(spanishVariantFromRaw(""), std::nullopt);
}

std::string fixture(const std::string& name) {
    return Files::readAll(std::filesystem::path(DORAVIVA_FIXTURES) / "prompts" / name);
}

Translator translator(SpanishVariant variant, int contextLines) {
    return Translator(std::make_shared<EchoBackend>(), "inglés", variant, 40, contextLines, 1, nullptr);
}

TEST(Prompts, SystemPromptMatchesTheFixtureByteForByte) {
    EXPECT_EQ(translator(SpanishVariant::rioplatense, 3).systemPrompt(),
              fixture("system-ingles-rioplatense.txt"));
}

TEST(Prompts, SystemPromptNamesEachRegister) {
    const std::string espana = translator(SpanishVariant::espana, 0).systemPrompt();
    EXPECT_NE(
        espana.find("\n- Registro: español de España: uso de «vosotros», «vale», registro peninsular.\n"),
        std::string::npos);
    for (const auto variant : allSpanishVariants)
        EXPECT_NE(translator(variant, 0)
                      .systemPrompt()
                      .find("- Registro: " + std::string(registerText(variant)) + ".\n"),
                  std::string::npos);
}

TEST(Prompts, UserPromptWithContextMatchesTheFixtureByteForByte) {
    const std::vector<std::string> texts = {"Hello.", "Where\nare you?", "⟪0⟫Run!", "  Now."};
    EXPECT_EQ(translator(SpanishVariant::neutro, 2).prompt(texts, {2, 3}), fixture("user-with-context.txt"));
}

TEST(Prompts, ContextReachesBackOnlyAsFarAsItCan) {
    const std::vector<std::string> texts = {"a", "b", "c"};
    const auto withTwo = translator(SpanishVariant::neutro, 2);
    EXPECT_TRUE(withTwo.prompt(texts, {1}).starts_with("CONTEXTO PREVIO ("));
    EXPECT_NE(withTwo.prompt(texts, {1}).find("escena):\na\n\nTraducí los siguientes 1 bloques."),
              std::string::npos);
    EXPECT_TRUE(withTwo.prompt(texts, {0}).starts_with("Traducí los siguientes "));
    EXPECT_TRUE(
        translator(SpanishVariant::neutro, 0).prompt(texts, {2}).starts_with("Traducí los siguientes "));
}

TEST(Prompts, LinesApartInTheDocumentEachCarryTheirOwnContext) {
    const std::vector<std::string> texts = {"a", "b", "c", "♪ ♪", "d", "e", "f"};
    const auto prompt = translator(SpanishVariant::neutro, 2).prompt(texts, {1, 2, 4, 6});
    EXPECT_NE(prompt.find(
                  "escena):\nAntes del bloque 1:\na\nAntes del bloque 4:\nd\ne\n\nTraducí los siguientes 4"),
              std::string::npos)
        << "a line with nothing to translate does not break a run: " << prompt;
}

TEST(BlockProtocol, ReadsEveryFormOfTheMarkerThatLeavesNoDoubt) {
    const std::vector<SplitCase> cases = {
        {"full-width digits", "#@#\uFF11#@#\nUno\n#@#\uFF12#@#\nDos", {{1, "Uno"}, {2, "Dos"}}},
        {"Arabic-Indic digits", "#@#\u0661#@#\nUno\n#@#\u0662#@#\nDos", {{1, "Uno"}, {2, "Dos"}}},
        {"markdown emphasis",
         "**#@#1#@#**\nUno\n__#@#2#@#__\nDos\n`#@#3#@#`\nTres",
         {{1, "Uno"}, {2, "Dos"}, {3, "Tres"}}},
        {"a colon after it", "#@#1#@#:\nUno\n#@#2#@# :\nDos", {{1, "Uno"}, {2, "Dos"}}},
        {"blanks inside and around, CRLF",
         " #@# 1 #@# \r\nUno\r\n #@#\t2\t#@# \r\nDos",
         {{1, "Uno"}, {2, "Dos"}}},
        {"text after the colon is no marker", "#@#1#@#\nUno\n#@#2#@#: Dos", {{1, "Uno\n#@#2#@#: Dos"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An answer is read with one kind of line ending.
        EXPECT_EQ(BlockProtocol::split(Text::unifiedLineEndings(c.answer)), c.blocks);
    }
    // A subtitle that would read as one of them goes out protected and comes back as it was.
    for (const std::string line : {"**#@#2#@#**", "#@# 7 #@#:", "#@#\u0663#@#"}) {
        const std::string sent = BlockProtocol::build({{1, line}});
        EXPECT_EQ(BlockProtocol::split(sent), (Blocks{{1, line}})) << line;
    }
}

TEST(BlockProtocol, BlocksInOrderKeepEveryNumberAsItCame) {
    EXPECT_EQ(BlockProtocol::blocksInOrder("x\n#@#2#@#\nb\n#@#1#@#\na\n#@#2#@#\nc"),
              (std::vector<std::pair<long long, std::string>>{{2, "b"}, {1, "a"}, {2, "c"}}));
}

TEST(BlockProtocol, NamesTheFirstMarkerWrittenInAnotherForm) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> rows = {
        {"#1#\nHola", "#1#"},
        {"＃＠＃1＃＠＃\nHola", "＃＠＃1＃＠＃"},
        {"# @ # 1 # @ #\nHola", "# @ # 1 # @ #"},
        {"#@#1#@# Hola", "#@#1#@# Hola"},
        {"#@#1#@#\nHola", std::nullopt},
        {"Hola, ¿qué tal?", std::nullopt},
        {"Vamos al #1 del ranking", std::nullopt},
    };
    for (const auto& [answer, foreign] : rows) {
        SCOPED_TRACE(answer);
        EXPECT_EQ(BlockProtocol::foreignMarker(answer), foreign);
    }
}

TEST(Prompts, BlocksAreNumberedWithinTheBatch) {
    std::vector<std::string> texts(13);
    for (std::size_t i = 0; i < texts.size(); ++i)
        texts[i] = "t" + std::to_string(i);
    const std::string prompt = translator(SpanishVariant::neutro, 0).prompt(texts, {10, 11, 12});
    EXPECT_TRUE(prompt.ends_with("BLOQUES A TRADUCIR:\n#@#1#@#\nt10\n#@#2#@#\nt11\n#@#3#@#\nt12")) << prompt;
    EXPECT_NE(prompt.find("Traducí los siguientes 3 bloques. Devolvé los 3 bloques con sus marcadores"),
              std::string::npos);
}

} // namespace
} // namespace TalvoKit
