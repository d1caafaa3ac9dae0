// Protection of ASS codes: protect then restore gives the text back, for every text without line
// feeds or placeholder marks; restore of any text with any tokens never fails.
#include "TalvoKit/Subtitles/Ass/AssText.h"

#include "FuzzSupport.h"

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input = Fuzz::text(data, size);
    // The first part is an event text, the rest (after the first NUL) a translation of it.
    const std::size_t cut = input.find('\0');
    const std::string_view text = input.substr(0, cut);

    const AssText::Protected guarded = AssText::protect(text);
    for (std::size_t k = 0; k < guarded.tokens.size(); ++k) {
        Fuzz::check(guarded.text.find(AssText::placeholder(k)) != std::string::npos,
                    "every token has its placeholder");
        Fuzz::check(guarded.tokens[k].starts_with('{') || guarded.tokens[k].starts_with('\\') ||
                        (k > 0 && guarded.tokens[k - 1].find("\\p") != std::string::npos),
                    "a token is a code, or the drawing after one");
    }
    for (const std::string& letter : guarded.breaks)
        Fuzz::check(letter == "N" || letter == "n", "a break is N or n");
    if (text.find('\n') == std::string_view::npos && text.find("⟪") == std::string_view::npos) {
        Fuzz::check(AssText::restore(guarded.text, guarded) == text, "protect then restore is the identity");
    }
    if (cut != std::string_view::npos) {
        const std::string restored = AssText::restore(input.substr(cut + 1), guarded);
        Fuzz::check(restored.find('\n') == std::string::npos, "every line feed becomes a break code");
    }
    return 0;
}
