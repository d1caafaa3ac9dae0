#include "TalvoKit/Translate/BlockText.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

TEST(BlockText, OnlyTheTranslationOfTheSourceLineEntersTheCue) {
    struct Row {
        std::string name;
        std::string source;
        std::string block;
        std::string cleaned;
    };
    const std::vector<Row> rows = {
        {"a plain translation", "Hello.\nBye.", "Hola.\nChau.", "Hola.\nChau."},
        {"chatter after a blank line", "Hello.", "Hola.\n\nEspero que te sirva.", "Hola."},
        {"a cue made up after a blank line", "Run!", "¡Corré!\n\n99\n00:00:00,000 --> 00:09:00,000\ninjected",
         "¡Corré!"},
        {"a source with a blank line keeps its two paragraphs", "Top\n\nBottom", "Arriba\n\nAbajo\n\nextra",
         "Arriba\n\nAbajo"},
        {"code fences", "Hello.", "```srt\nHola.\n```", "Hola."},
        {"escaped tags and quotes", "<i>It's</i> mine & yours", "&lt;i&gt;Es&#39;&lt;/i&gt; mío &amp; tuyo",
         "<i>Es'</i> mío & tuyo"},
        {"a source that writes entities keeps them", "Fish &amp; chips", "Pescado &amp; papas",
         "Pescado &amp; papas"},
        {"an entity nobody knows stays", "Hi", "Hola &zorro;", "Hola &zorro;"},
        {"trailing white space", "Hi", "Hola  \n", "Hola"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(BlockText::cleaned(row.source, row.block), row.cleaned);
    }
}

TEST(BlockText, LabelsAndWordsToTheUserLeaveTheCueAndAreNamed) {
    struct Row {
        std::string name;
        std::string source;
        std::string block;
        bool last;
        std::string cleaned;
        std::vector<std::string> dropped;
    };
    const std::vector<Row> rows = {
        {"a label line", "Hello.", "Traducción:\nHola.", false, "Hola.", {"Traducción:"}},
        {"a label opening the block", "Hello.", "**Bloque 3:** Hola.", false, "Hola.", {"**Bloque 3:**"}},
        {"a source with a label keeps the translation's",
         "Translation:\nHello.",
         "Traducción:\nHola.",
         false,
         "Traducción:\nHola.",
         {}},
        {"a speaker's name is no label", "JOHN: Hello.", "JOHN: Hola.", false, "JOHN: Hola.", {}},
        {"a word to the user right after the last block",
         "See you tomorrow.",
         "Nos vemos mañana.\nEspero que te sirva.",
         true,
         "Nos vemos mañana.",
         {"Espero que te sirva."}},
        {"the same words in a block that is not the last",
         "See you tomorrow.",
         "Nos vemos mañana.\nEspero que te sirva.",
         false,
         "Nos vemos mañana.\nEspero que te sirva.",
         {}},
        {"the same words as a line of the source's own",
         "I hope it helps.\nLet me know.",
         "Espero que te sirva.\nAvisame.",
         true,
         "Espero que te sirva.\nAvisame.",
         {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<std::string> dropped;
        EXPECT_EQ(BlockText::cleaned(row.source, row.block, row.last, &dropped), row.cleaned);
        EXPECT_EQ(dropped, row.dropped);
    }
}

} // namespace
} // namespace TalvoKit
