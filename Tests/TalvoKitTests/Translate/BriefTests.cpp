#include "TalvoKit/Translate/Brief.h"
#include "TalvoKit/Translate/BriefRequest.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

TEST(BriefTest, ReadsOnlyLinesOfTheThreeForms) {
    const Brief brief = Brief::parse("Claro, acá va:\n"
                                     "PERSONAJE: Arya Stark | mujer\n"
                                     "  PERSONAJE: Jon Snow | HOMBRE  \r\n"
                                     "PERSONAJE: Hodor | gigante\n"      // not a gender
                                     "PERSONAJE: Sansa\n"                // no gender
                                     "PERSONAJE: Bran | hombre | niño\n" // a field too many
                                     "PERSONAJE: arya stark | otro\n"    // a name given twice
                                     "- PERSONAJE: Ned | hombre\n"       // another form
                                     "TÉRMINO: Winterfell | Invernalia\n"
                                     "TÉRMINO: Night's Watch | Guardia de la Noche\n"
                                     "TÉRMINO: Direwolf |\n"            // no translation
                                     "TÉRMINO: winterfell | Invierno\n" // an original given twice
                                     "TERMINO: Maester | maestre\n"     // not the tag
                                     "SINOPSIS: Una familia pierde su casa. Los hijos se dispersan. "
                                     "El invierno llega. Y algo más.\n"
                                     "SINOPSIS: otra\n");
    EXPECT_EQ(brief.characters, (std::vector<Brief::Character>{{"Arya Stark", Brief::Gender::mujer},
                                                               {"Jon Snow", Brief::Gender::hombre}}));
    EXPECT_EQ(brief.terms,
              (std::vector<Glossary::Entry>{
                  {.original = "Winterfell", .translation = "Invernalia", .proposed = true},
                  {.original = "Night's Watch", .translation = "Guardia de la Noche", .proposed = true}}));
    EXPECT_EQ(brief.synopsis, "Una familia pierde su casa. Los hijos se dispersan. El invierno llega.")
        << "three sentences at most";
    EXPECT_EQ(Brief::parse("No sé.\n\nnada"), Brief{}) << "an answer in no known form is an empty brief";
}

TEST(BriefTest, AddsCharactersAndSynopsisToTheSystemText) {
    EXPECT_EQ(Brief{}.systemSection(), "");
    Brief brief;
    brief.characters = {{"Arya", Brief::Gender::mujer}, {"Hodor", Brief::Gender::otro}};
    brief.terms = {{.original = "Winterfell", .translation = "Invernalia", .proposed = true}};
    EXPECT_EQ(brief.systemSection(),
              "\n\nPERSONAJES:\n- Arya: mujer\n- Hodor: otro\nConcordá los adjetivos y "
              "participios con el género de quien habla y de a quién le hablan.");
    brief.synopsis = "Llega el invierno.";
    EXPECT_TRUE(brief.systemSection().ends_with("hablan.\n\nSINOPSIS:\nLlega el invierno."));
    brief.characters.clear();
    EXPECT_EQ(brief.systemSection(), "\n\nSINOPSIS:\nLlega el invierno.") << "terms travel in the glossary";
}

TEST(BriefRequestTest, FindsRepeatedNamesThatAreNotJustSentenceStarts) {
    const std::vector<std::string> texts = {
        "Jon Snow is back.",
        "- Where is Jon Snow?\n- At <i>Winterfell</i>.",
        "Winterfell is cold. Then we go.",
        "I told Arya. She knows.",
        "Tell Arya, please.",
        "Then the Night's Watch came.",
        "The Night's Watch never sleeps. Then what?",
        "Mr Baelish said so.",
        "He said: Baelish lies.",
        "Okay. Okay.",
        "Then nothing.",
    };
    EXPECT_EQ(BriefRequest::candidates(texts),
              (std::vector<BriefRequest::Candidate>{
                  {"Jon Snow", 2}, {"Winterfell", 2}, {"Arya", 2}, {"Night's Watch", 2}, {"Baelish", 2}}))
        << "a sentence's first word counts once the name is seen inside a sentence too; «Then» and "
           "«Okay» only ever start sentences, and «Tell Arya» and «Snow» come once";
    EXPECT_EQ(BriefRequest::candidates(texts, 1).size(), 1U);
    EXPECT_TRUE(BriefRequest::candidates({}).empty());
}

TEST(BriefRequestTest, AsksForTheLineFormsWithASampleOfTheLines) {
    const std::vector<std::string> texts = {"Tell Arya.", "Nothing here.", "Where is Arya?\nHere."};
    const std::string prompt = BriefRequest::prompt(texts, {{"Arya", 2}});
    EXPECT_EQ(prompt, "NOMBRES Y TÉRMINOS QUE SE REPITEN (veces que aparecen):\n"
                      "Arya (2)\n"
                      "\nLÍNEAS DONDE APARECEN:\n"
                      "Tell Arya.\n"
                      "Where is Arya? Here.\n"
                      "\nRespondé con una línea por dato, solo de estas formas:\n"
                      "PERSONAJE: nombre | mujer|hombre|otro\n"
                      "TÉRMINO: original | traducción\n"
                      "SINOPSIS: de qué trata, en tres oraciones como máximo");
    EXPECT_NE(BriefRequest::system("inglés").find("del inglés."), std::string::npos);
}

} // namespace
} // namespace TalvoKit
