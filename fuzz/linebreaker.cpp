// Re-breaking a translated cue: whatever the text (tags, codes, placeholders, dashes, any bytes),
// only blanks change, and a text that fits comes back as it is; every cue time reads as a time
// or as none.
#include "TalvoKit/Subtitles/LineBreaker.h"

#include "FuzzSupport.h"
#include "TalvoKit/Subtitles/CueTime.h"
#include "TalvoKit/Subtitles/ReadingSpeed.h"

#include <algorithm>

using namespace TalvoKit;

namespace {

std::string withoutBlanks(std::string_view text) {
    std::string out(text);
    std::erase_if(out, [](char c) { return c == ' ' || c == '\t' || c == '\n'; });
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2)
        return 0;
    // The first two bytes choose the limits; the rest is the cue, and, after a NUL, a time.
    const LineLimits limits{.maxLineLength = 1 + data[0] % 80, .maxLines = 1 + data[1] % 4};
    const std::string_view input = Fuzz::text(data + 2, size - 2);
    const std::string text(input.substr(0, input.find('\0')));
    const LineBreaker breaker(limits, {"Banco Central", "Nueva York"});
    const std::string broken = breaker.rebreak(text);
    Fuzz::checkEqual(withoutBlanks(broken), withoutBlanks(text), "only blanks change");
    if (breaker.fits(text))
        Fuzz::checkEqual(broken, text, "a text that fits is left as it is");
    Fuzz::check(ReadingSpeed::characters(text) <= text.size(), "no more characters than bytes");
    if (const auto cut = input.find('\0'); cut != std::string_view::npos) {
        const auto seconds = CueTime::seconds(input.substr(cut + 1));
        Fuzz::check(!seconds || *seconds >= 0, "a time is never negative");
    }
    return 0;
}
