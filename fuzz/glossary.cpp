// The glossary file: what parses renders and parses back to the same entries, and matching any
// text against them holds.
#include "FuzzSupport.h"
#include "TalvoKit/Translate/GlossaryError.h"
#include "TalvoKit/Translate/GlossaryFile.h"

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = Fuzz::text(data, size);
    Glossary glossary;
    try {
        glossary = GlossaryFile::parse(input, "g.tsv");
    } catch (const GlossaryError&) {
        return 0;
    }
    const Glossary again = GlossaryFile::parse(GlossaryFile::render(glossary), "g.tsv");
    Fuzz::check(again.entries() == glossary.entries(), "a rendered glossary reads back the same");
    for (const auto* entry : glossary.entriesIn({input}))
        Fuzz::check(Glossary::occursIn(input, entry->original), "an entry found occurs");
    return 0;
}
