// The block form of an answer: splitting never fails, the blocks split from any text, built
// again, split into the same blocks, and any text sent as a block comes back as it was (a line
// that reads as a marker included).
#include "FuzzSupport.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/BlockProtocol.h"

using namespace TalvoKit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto blocks = BlockProtocol::split(Fuzz::text(data, size));
    std::vector<std::pair<long long, std::string>> list(blocks.begin(), blocks.end());
    for (const auto& [number, text] : list) {
        Fuzz::check(number >= 0, "block numbers are not negative");
        Fuzz::check(text.empty() || (text.front() != '\n' && text.back() != '\n'),
                    "a block loses its surrounding line feeds");
    }
    Fuzz::check(BlockProtocol::split(BlockProtocol::build(list)) == blocks, "split, build, split is stable");

    // A text already in the protected form is the one thing that cannot travel: it comes back
    // as the marker it disguises.
    std::string text = Text::trimmedTrailingWhitespace(Fuzz::text(data, size));
    while (!text.empty() && text.front() == '\n')
        text.erase(0, 1);
    if (text.find("#＠#") == std::string::npos) {
        const auto back = BlockProtocol::split(BlockProtocol::build({{1, text}}));
        Fuzz::check(back.size() == 1 && back.begin()->second == text, "a text sent as a block comes back");
    }
    return 0;
}
