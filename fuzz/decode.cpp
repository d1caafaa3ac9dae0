// Decoding a subtitle file of undeclared encoding: any bytes end in UTF-8 text with one line
// ending, or in a SubtitleError; valid UTF-8 comes out as it went in, and the text written back
// with its line ending reads the same again.
#include "FuzzSupport.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string bytes(Fuzz::text(data, size));
    DecodedText decoded;
    try {
        decoded = Subtitles::decode(bytes);
    } catch (const SubtitleError&) {
        return 0;
    }
    Fuzz::check(Text::isUTF8(decoded.text), "the text is UTF-8");
    Fuzz::check(decoded.text.find('\r') == std::string::npos, "every line ends in a line feed");
    Fuzz::check(decoded.lineEnding == "\n" || decoded.lineEnding == "\r\n" || decoded.lineEnding == "\r",
                "the line ending is one of the three");
    Fuzz::check(!decoded.encoding.empty(), "the encoding is named");
    if (Text::isUTF8(bytes) && !bytes.starts_with("\xEF\xBB\xBF") && decoded.encoding == "UTF-8")
        Fuzz::checkEqual(decoded.text, Text::unifiedLineEndings(bytes), "UTF-8 stays as it was");
    const std::string written = Subtitles::withLineEnding(decoded.text, decoded.lineEnding);
    Fuzz::checkEqual(Subtitles::decode(written).text, decoded.text, "the text written back reads the same");
    return 0;
}
