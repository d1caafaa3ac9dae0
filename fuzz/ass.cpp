// ASS/SSA parsing and rendering: rendering is stable after one round, the protected texts put
// back give the same document, and new texts change nothing but the texts.
#include "FuzzSupport.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <algorithm>

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::unique_ptr<AssDocument> document;
    try {
        document = AssDocument::parse(Fuzz::text(data, size));
    } catch (const SubtitleError&) {
        return 0;
    }
    Fuzz::check(!document->events.empty(), "a parsed document holds an event");
    const std::string rendered = document->render();
    const auto signature = document->timingSignature();
    Fuzz::check(signature.size() == document->events.size(), "one signature per event");

    const auto again = AssDocument::parse(rendered);
    Fuzz::check(again->events.size() == document->events.size(), "a rendered document keeps its events");
    Fuzz::check(again->timingSignature() == signature, "a rendered document keeps its timings");
    Fuzz::checkEqual(again->render(), rendered, "render, parse, render is stable");

    auto texts = document->texts();
    Fuzz::check(texts.size() == document->translatable().size(), "one text per dialogue");
    // A text that already holds a placeholder mark cannot be told from a protected code.
    const bool marked = std::any_of(texts.begin(), texts.end(),
                                    [](const std::string& t) { return t.find("⟪") != std::string::npos; });
    document->setTexts(texts);
    if (!marked)
        Fuzz::checkEqual(document->render(), rendered, "the protected texts put back change nothing");

    std::reverse(texts.begin(), texts.end());
    document->setTexts(texts);
    Fuzz::check(document->timingSignature() == signature, "new texts keep the timings");
    const auto reparsed = AssDocument::parse(document->render());
    Fuzz::check(reparsed->timingSignature() == signature, "a translated document keeps its timings");

    texts.emplace_back("x");
    try {
        document->setTexts(texts);
        Fuzz::fail("a wrong number of texts is refused");
    } catch (const SubtitleError&) {
    }
    return 0;
}
