// SDH removal from one subtitle text: never fails, keeps UTF-8 valid, never adds lines, and a
// text it changes keeps only lines that are not empty and are trimmed or left as they were.
#include "FuzzSupport.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/StripSDH.h"

#include <algorithm>

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const bool stripParens = (data[0] & 1) != 0;
    const std::string_view text = Fuzz::text(data + 1, size - 1);
    const std::string cleaned = StripSDH::text(text, stripParens);
    if (Text::decodeUTF8(text))
        Fuzz::check(Text::decodeUTF8(cleaned).has_value(), "UTF-8 in, UTF-8 out");
    Fuzz::check(std::count(cleaned.begin(), cleaned.end(), '\n') <=
                    std::count(text.begin(), text.end(), '\n'),
                "no line is added");
    if (cleaned == text)
        return 0;
    const auto original = Text::split(text, '\n');
    for (const std::string& line : Text::split(cleaned, '\n')) {
        Fuzz::check(cleaned.empty() || !line.empty(), "no kept line is empty");
        Fuzz::check(Text::trimmedBlanks(line) == line ||
                        std::find(original.begin(), original.end(), line) != original.end(),
                    "every kept line is trimmed or as it was");
    }
    return 0;
}
