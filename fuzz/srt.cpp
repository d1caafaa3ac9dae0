// SubRip parsing and rendering: a parsed document renders to a text that parses back to the same
// rendering, and new texts change nothing but the texts.
#include "FuzzSupport.h"
#include "TalvoKit/Core/SrtDocument.h"
#include "TalvoKit/Core/SubtitleError.h"

#include <algorithm>

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<SrtDocument> document;
    try {
        document = SrtDocument::parse(Fuzz::text(data, size));
    } catch (const SubtitleError&) {
        return 0;
    }
    Fuzz::check(!document->cues.empty(), "a parsed document holds a cue");
    const std::string rendered = document->render();
    const auto signature = document->timingSignature();

    const auto again = SrtDocument::parse(rendered);
    Fuzz::check(again->render() == rendered, "render, parse, render is stable");
    Fuzz::check(again->timingSignature() == signature, "a rendered document keeps its timings");

    auto texts = document->texts();
    Fuzz::check(texts.size() == document->cues.size(), "one text per cue");
    document->setTexts(texts);
    Fuzz::check(document->render() == rendered, "setting the same texts changes nothing");

    std::reverse(texts.begin(), texts.end());
    document->setTexts(texts);
    Fuzz::check(document->timingSignature() == signature, "new texts keep the timings");
    Fuzz::check(document->texts() == texts, "the texts set are the texts read");

    texts.emplace_back("x");
    try {
        document->setTexts(texts);
        Fuzz::fail("a wrong number of texts is refused");
    } catch (const SubtitleError&) {
    }
    texts.pop_back();
    Fuzz::check(document->texts() == texts, "a refused set changes nothing");
    return 0;
}
