/*
 * Checks what a guide, made of a glossary, a brief and instructions, adds to a translation request
 * and to the cache. The brief and the instructions go into the system text, while glossary entries
 * go only into the requests whose lines need them. The cache text follows the same split, so an
 * edit invalidates only the lines it can affect. Prompts are compared with exact text, since the
 * wording is what the model receives.
 */
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/TranslationGuide.h"
#include "TalvoKit/Translate/Translator.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

// Builds a translator whose prompts can be read without sending a request. A null guide gives the
// plain prompts used as the baseline for comparison.
Translator guided(std::shared_ptr<const TranslationGuide> guide, int contextLines = 2) {
    return Translator(std::make_shared<EchoBackend>(), "inglés", SpanishVariant::rioplatense, 40,
                      contextLines, 1, nullptr, std::move(guide));
}

Glossary winterfell() {
    return Glossary({{.original = "Winterfell", .translation = "Invernalia"},
                     {.original = "Jon Snow", .translation = "Jon Nieve", .note = "el bastardo"},
                     {.original = "Arya", .translation = "Arya"}});
}

TEST(TranslationGuideTest, TheSystemTextIsTodaysByteForByteWhenTheGuideAddsNothing) {
    const std::string today = Files::readAll(std::filesystem::path(DORAVIVA_FIXTURES) / "prompts" /
                                             "system-ingles-rioplatense.txt");
    EXPECT_EQ(guided(nullptr).systemPrompt(), today);
    EXPECT_EQ(guided(std::make_shared<TranslationGuide>(winterfell(), Brief{}, "  \n")).systemPrompt(), today)
        << "a glossary travels in the requests, an empty brief and blank instructions add nothing";

    Brief brief;
    brief.characters = {{"Arya", Brief::Gender::mujer}};
    brief.synopsis = "Llega el invierno.";
    const auto system = guided(std::make_shared<TranslationGuide>(
                                   winterfell(), brief, "Tratá de usted al rey.\r\nNada de «che».\n"))
                            .systemPrompt();
    // The order is fixed: base text, brief, instructions. The carriage return and the final line
    // feed are gone from the instructions, and the line break inside them stays.
    EXPECT_EQ(system,
              today + brief.systemSection() + "\n\nINDICACIONES:\nTratá de usted al rey.\nNada de «che».");
}

TEST(TranslationGuideTest, ARequestCarriesOnlyTheEntriesItsBlocksOrContextHold) {
    const auto translator = guided(std::make_shared<TranslationGuide>(winterfell(), std::nullopt, ""));
    const std::vector<std::string> texts = {"Where is JON SNOW?",
                                            "Far away.",
                                            "In the north.",
                                            "At Winterfell, with Arya.",
                                            "Good.",
                                            "Fine.",
                                            "Bye."};
    // Index 3 counts from zero and takes the two lines before it as context. JON SNOW stands at
    // index 0, outside that window, so its entry is left out. The block is numbered 1 whatever its
    // place in the file.
    EXPECT_EQ(
        translator.prompt(texts, {3}),
        "NOMBRES Y TÉRMINOS (usalos siempre así):\n"
        "Winterfell → Invernalia\n"
        "Arya → Arya\n"
        "\n"
        "CONTEXTO PREVIO (líneas anteriores en el idioma original; NO las traduzcas ni las incluyas en la "
        "respuesta, son solo para que entiendas la escena):\n"
        "Far away.\nIn the north.\n"
        "\n"
        "Traducí los siguientes 1 bloques. Devolvé los 1 bloques con sus marcadores #@#N#@#, nada más.\n"
        "\n"
        "BLOQUES A TRADUCIR:\n#@#1#@#\nAt Winterfell, with Arya.");
    // Here the context reaches index 0, and JON SNOW matches Jon Snow despite its case. The note
    // follows the translation in brackets.
    EXPECT_TRUE(
        translator.prompt(texts, {2})
            .starts_with(
                "NOMBRES Y TÉRMINOS (usalos siempre así):\nJon Snow → Jon Nieve (el bastardo)\n\nCONTEXTO PREVIO"))
        << "an entry in the context travels too";
    EXPECT_EQ(translator.prompt(texts, {6}), guided(nullptr).prompt(texts, {6}))
        << "a request that needs no entry is exactly what it was without a glossary";
}

TEST(TranslationGuideTest, TheCacheKeyChangesOnlyWithWhatChangesALinesAnswer) {
    const TranslationGuide plain(winterfell(), std::nullopt, "");
    EXPECT_EQ(plain.cacheText("Good night."), "Good night.")
        << "untouched lines keep their cached translation";
    EXPECT_NE(plain.cacheText("To Winterfell."), "To Winterfell.");

    // The glossary on the left wins the merge, so Winterfell becomes Invierno while Jon Snow and
    // Arya keep their translations.
    Glossary edited =
        Glossary(std::vector<Glossary::Entry>{{.original = "Winterfell", .translation = "Invierno"}})
            .mergedWith(winterfell());
    const TranslationGuide changed(edited, std::nullopt, "");
    EXPECT_NE(changed.cacheText("To Winterfell."), plain.cacheText("To Winterfell."));
    // Arya's entry is the same in both glossaries, so its line keeps its cached translation
    // although another entry changed.
    EXPECT_EQ(changed.cacheText("With Arya."), plain.cacheText("With Arya."));

    const TranslationGuide instructed(winterfell(), std::nullopt, "Tratá de usted al rey.");
    // Instructions go with every request, so even a line that holds no glossary entry needs a new
    // key.
    EXPECT_NE(instructed.cacheText("Good night."), "Good night.") << "instructions change every answer";
}

} // namespace
} // namespace TalvoKit
