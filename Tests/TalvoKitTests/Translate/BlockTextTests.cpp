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

} // namespace
} // namespace TalvoKit
