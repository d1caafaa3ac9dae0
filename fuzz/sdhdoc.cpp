// SDH removal from whole documents, as the job does it: the counts add up, and what is kept, in
// memory and written out and read again, holds only timings of the original.
#include "FuzzSupport.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/StripSDH.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

using namespace TalvoKit;

namespace {

std::unique_ptr<SubtitleDocument> parse(bool ass, std::string_view text) {
    if (ass)
        return AssDocument::parse(text);
    return SrtDocument::parse(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    // The first byte chooses the format and whether remarks in parentheses go too.
    const bool stripParens = (data[0] & 1) != 0;
    const bool ass = (data[0] & 2) != 0;
    const std::string_view text = Fuzz::text(data + 1, size - 1);
    std::unique_ptr<SubtitleDocument> document;
    try {
        document = parse(ass, text);
    } catch (const SubtitleError&) {
        return 0;
    }
    const auto full = parse(ass, text);
    const std::size_t before = full->timingSignature().size();

    StripSDH::Result result;
    try {
        result = StripSDH::apply(*document, stripParens);
    } catch (const SubtitleError& error) {
        Fuzz::check(error.kind() == SubtitleError::Kind::empty, "only an emptied document is refused");
        return 0;
    }
    const auto signature = result.document->timingSignature();
    Fuzz::check(result.removed >= 0 && signature.size() + static_cast<std::size_t>(result.removed) == before,
                "kept and removed make up the original");
    try {
        StripSDH::verifySubset(*full, *result.document);
    } catch (const SubtitleError&) {
        Fuzz::fail("a stripped document keeps only timings of the original");
    }
    // The file written from it, read again (a SubRip extra text may gain its leading space).
    const auto again = parse(ass, result.document->render());
    Fuzz::check(again->timingSignature().size() == signature.size(), "a stripped document renders every cue");
    try {
        StripSDH::verifySubset(*full, *again);
    } catch (const SubtitleError&) {
        Fuzz::fail("a stripped document renders only timings of the original");
    }
    return 0;
}
