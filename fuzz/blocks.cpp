// The block form of an answer: splitting never fails, and the blocks split from any text, built
// again, split into the same blocks.
#include "FuzzSupport.h"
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
    return 0;
}
