// A brief's answer, which comes from a model: whatever it says, the terms it proposes can be
// written to the glossary file and read back unchanged, and the system text it adds is bounded.
#include "TalvoKit/Translate/Brief.h"

#include "FuzzSupport.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/BriefRequest.h"
#include "TalvoKit/Translate/GlossaryFile.h"

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(Fuzz::text(data, size));
    if (!Text::isUTF8(input))
        return 0; // engines hand over UTF-8 only
    const Brief brief = Brief::parse(input);
    const Glossary terms(brief.terms);
    const Glossary again = GlossaryFile::parse(GlossaryFile::render(terms), "g.tsv");
    Fuzz::check(again.entries() == terms.entries(), "proposed terms survive the glossary file");
    Fuzz::check(brief.systemSection().size() <= 60 * 1024, "the system text stays bounded");
    // The same bytes as subtitles: finding candidates never fails.
    (void)BriefRequest::candidates(Text::split(input, '\n'));
    return 0;
}
