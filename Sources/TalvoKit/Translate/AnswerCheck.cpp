/*
 * Turns one raw answer into a translation per source line and, when something went wrong, a
 * warning text in Spanish. The constructor works in a fixed order: split the answer into blocks,
 * drop a cut tail, reject unsound numbering, then fill `translations_` by number when no block is
 * missing or by alignment when some are. Both filling methods use block numbers as indexes into
 * the sources without checking them, so they may run only after `numberingProblem` has found
 * nothing.
 */
#include "TalvoKit/Translate/AnswerCheck.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/BlockAlignment.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/BlockText.h"

#include <algorithm>
#include <set>

namespace TalvoKit {
namespace {

/// The expected numbering, said the way the warnings say it.
std::string expectedNumbers(std::size_t n) {
    return n == 1 ? "se esperaba el 1" : "se esperaban del 1 al " + std::to_string(n);
}

// A cut answer that held a single block also ends here, because the constructor has already
// dropped that block. The cut is tested first, so such an answer never gets the message about
// foreign markers.
std::string withoutBlocks(std::string_view answer, bool cut) {
    if (cut)
        return "la respuesta llegó cortada por el límite de tokens antes de completar un bloque";
    if (const auto foreign = BlockProtocol::foreignMarker(answer))
        return "los marcadores llegaron con otra forma («" + *foreign + "»)";
    return "la respuesta no trae ningún bloque con su marcador";
}

} // namespace

AnswerCheck::AnswerCheck(const std::vector<std::string>& sources, std::string_view answer, bool cut)
    : translations_(sources.size()) {
    auto blocks = BlockProtocol::blocksInOrder(answer);
    if (cut && !blocks.empty())
        blocks.pop_back(); // the block the limit cut short
    if (blocks.empty()) {
        problem_ = withoutBlocks(answer, cut);
        return;
    }
    if (auto problem = numberingProblem(blocks, sources.size())) {
        problem_ = std::move(*problem);
        return;
    }
    // The numbers are now known to be distinct and within 1 to n, so n of them must be exactly 1
    // to n; any other count is smaller.
    if (blocks.size() == sources.size()) {
        takeByNumber(sources, blocks);
        return;
    }
    // Counted before the move below hands the blocks over; a block dropped for the cut is not
    // included.
    const std::size_t received = blocks.size();
    takeAligned(sources, std::move(blocks));
    const std::string counts =
        "esperados " + std::to_string(sources.size()) + ", recibidos " + std::to_string(received);
    const std::string cutNote = cut ? "la respuesta llegó cortada por el límite de tokens; " : "";
    // Set even when some translations were kept, so a problem does not mean that the whole answer
    // was lost.
    problem_ = keptAny() ? cutNote + "faltan bloques (" + counts + ")"
                         : cutNote + "faltan bloques y no se puede saber a qué línea corresponde cada uno (" +
                               counts + ")";
}

bool AnswerCheck::keptAny() const {
    return std::any_of(translations_.begin(), translations_.end(),
                       [](const std::optional<std::string>& translation) { return translation.has_value(); });
}

std::optional<std::string>
AnswerCheck::numberingProblem(const std::vector<std::pair<long long, std::string>>& blocks, std::size_t n) {
    std::set<long long> seen;
    bool sound = true;
    // With n = 3, the numbers 1, 2, 2 fail at the second insert, and 0 or a negative number fails
    // before the cast to an unsigned type.
    for (const auto& [number, text] : blocks)
        sound = sound && number >= 1 && static_cast<std::size_t>(number) <= n && seen.insert(number).second;
    if (sound)
        return std::nullopt;
    std::vector<std::string> numbers;
    numbers.reserve(blocks.size());
    for (const auto& [number, text] : blocks)
        numbers.push_back(std::to_string(number));
    return "los bloques llegaron con otra numeración (" + expectedNumbers(n) + "; llegaron " +
           Text::bracketList(numbers) + ")";
}

void AnswerCheck::takeByNumber(const std::vector<std::string>& sources,
                               const std::vector<std::pair<long long, std::string>>& blocks) {
    for (const auto& [number, text] : blocks) {
        // Block numbers start at 1 and slots at 0, so block 3 fills slot 2.
        const auto slot = static_cast<std::size_t>(number - 1);
        translations_[slot] = BlockText::cleaned(sources[slot], text);
    }
}

void AnswerCheck::takeAligned(const std::vector<std::string>& sources,
                              std::vector<std::pair<long long, std::string>> blocks) {
    // The alignment never crosses blocks, so blocks that arrived as 3, 1 must be put back as 1, 3
    // first.
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each block is measured as it would be kept under its own number; once placed, it is
    // cleaned again for the line it goes to.
    std::vector<std::string> measured;
    measured.reserve(blocks.size());
    for (const auto& [number, text] : blocks)
        measured.push_back(BlockText::cleaned(sources[static_cast<std::size_t>(number - 1)], text));
    const BlockAlignment alignment(sources, measured);
    for (std::size_t j = 0; j < blocks.size(); ++j)
        if (const auto place = alignment.places()[j])
            translations_[*place] = BlockText::cleaned(sources[*place], blocks[j].second);
}

} // namespace TalvoKit
