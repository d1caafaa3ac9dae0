// SubRip parsing and rendering: a parsed document renders to a text that parses back to the same
// rendering, with its texts as rendering writes them, and new texts change nothing but the texts.
#include "FuzzSupport.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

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

    // Parsed again, the rendering gives every cue back; an extra text that did not begin with a
    // space comes back with the one space that rendering put before it.
    const auto again = SrtDocument::parse(rendered);
    Fuzz::checkEqual(again->render(), rendered, "render, parse, render is stable");
    Fuzz::check(again->cues.size() == document->cues.size(), "a rendered document keeps its cues");
    for (std::size_t k = 0; k < again->cues.size(); ++k) {
        const SrtCue& before = document->cues[k];
        const SrtCue& after = again->cues[k];
        Fuzz::checkEqual(after.number, before.number, "a rendered cue keeps its number");
        Fuzz::checkEqual(after.start, before.start, "a rendered cue keeps its start");
        Fuzz::checkEqual(after.end, before.end, "a rendered cue keeps its end");
        // A text line that reads as a timing line is written with "→" so it cannot start a cue.
        Fuzz::checkEqual(after.text, SrtDocument::writtenText(before.text), "a rendered cue keeps its text");
        Fuzz::checkEqual(after.extra,
                         before.extra.empty() || before.extra.front() == ' ' ? before.extra
                                                                             : " " + before.extra,
                         "a rendered cue keeps its extra text");
    }

    auto texts = document->texts();
    Fuzz::check(texts.size() == document->cues.size(), "one text per cue");
    document->setTexts(texts);
    Fuzz::checkEqual(document->render(), rendered, "setting the same texts changes nothing");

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
