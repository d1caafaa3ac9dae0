#include "TalvoKit/Translate/AnswerCheck.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/BlockAlignment.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/BlockText.h"
#include "TalvoKit/Translate/ComparableText.h"
#include "TalvoKit/Translate/RepeatedTranslation.h"
#include "TalvoKit/Translate/TranslationClues.h"

#include <algorithm>
#include <map>
#include <set>

namespace TalvoKit {
namespace {

/// Different lines legitimately share a short translation ("Sí.", "¿Qué?"); from this many
/// words on, one text for two different lines means one of them is not its line's.
constexpr std::size_t wordsOfARepeat = 3;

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

/// The answer as the blocks are read from it: one kind of line ending, Normalization Form C,
/// no invisible characters.
std::string readable(std::string_view answer) {
    return Text::withoutInvisibleCharacters(Text::normalizedNFC(Text::unifiedLineEndings(answer)));
}

/// Whether a translation ends where its source does: on the same final mark, at a length the
/// length model expects. A translation cut by the token limit most likely stops mid-sentence.
bool endsLikeItsSource(std::string_view source, std::string_view translation) {
    const std::string from = Text::trimmed(source);
    const std::string to = Text::trimmed(translation);
    constexpr std::string_view finalMarks = ".!?\"')>]";
    if (from.empty() || to.empty() || finalMarks.find(from.back()) == std::string_view::npos ||
        from.back() != to.back())
        return false;
    return TranslationClues::lengthDeviation(TranslationClues::of(from).length,
                                             TranslationClues::of(to).length) > -3.0;
}

/// Whether the numbers are 1 to n, each once, in any order.
bool isWhole(const std::vector<std::pair<long long, std::string>>& blocks, std::size_t n) {
    std::set<long long> seen;
    for (const auto& [number, text] : blocks)
        if (number < 1 || static_cast<std::size_t>(number) > n || !seen.insert(number).second)
            return false;
    return seen.size() == n;
}

/// What shows a reading by number wrong, and where to cut the batch so that the two blocks
/// found to be one line's go out apart.
struct Misplacement {
    std::string what;
    std::optional<std::size_t> cutBefore;
};

Misplacement repeatOf(std::size_t earlierLine, std::size_t laterLine) {
    return {"el bloque " + std::to_string(laterLine + 1) + " repite la traducción del bloque " +
                std::to_string(earlierLine + 1),
            laterLine};
}

/// One kept block: its line and how the checks that cost nothing read it.
struct Kept {
    std::size_t line;
    RepeatedTranslation::Reading reading;
};

/// The first pair of kept blocks that the exact checks show not to be their lines': the same
/// text of a few words anywhere in the answer, or even of one word in its last two blocks (the
/// mark of an answer that slid a line early and repeated its last); a block that holds its
/// neighbour's translation.
std::optional<Misplacement> firstRepeat(const std::vector<Kept>& kept, std::size_t lines) {
    std::map<std::string_view, const Kept*> seen;
    for (std::size_t b = 0; b < kept.size(); ++b) {
        const Kept& later = kept[b];
        const auto found = seen.find(later.reading.translation);
        if (found != seen.end() &&
            RepeatedTranslation::same(found->second->reading, later.reading, wordsOfARepeat))
            return repeatOf(found->second->line, later.line);
        seen.emplace(later.reading.translation, &later);
        if (b == 0 || kept[b - 1].line + 1 != later.line)
            continue;
        const Kept& earlier = kept[b - 1];
        const bool lastTwo = later.line + 1 == lines;
        if ((lastTwo && RepeatedTranslation::same(earlier.reading, later.reading, 1)) ||
            RepeatedTranslation::holds(earlier.reading, later.reading) ||
            RepeatedTranslation::holds(later.reading, earlier.reading))
            return repeatOf(earlier.line, later.line);
    }
    return std::nullopt;
}

/// The first kept block that is the English text of another line of the batch or the context.
std::optional<Misplacement> firstForeignEnglish(const std::vector<Kept>& kept,
                                                const std::vector<std::string>& context) {
    std::set<std::string_view> english; // the comparable forms of the lines shown
    for (const auto& block : kept)
        english.insert(block.reading.source);
    std::vector<std::string> shown;
    shown.reserve(context.size());
    for (const auto& line : context)
        english.insert(shown.emplace_back(ComparableText::of(line)));
    for (const auto& block : kept)
        if (block.reading.translation != block.reading.source &&
            english.contains(block.reading.translation) &&
            ComparableText::wordCount(block.reading.translation) >= wordsOfARepeat)
            return Misplacement{"el bloque " + std::to_string(block.line + 1) +
                                    " trae en inglés el texto de otra línea",
                                std::nullopt};
    return std::nullopt;
}

/// A line given back as its English source, however it was written. Short lines (names,
/// titles, "OK") legitimately stay as they are; a sentence of three words or more most likely
/// was not translated.
bool isEcho(const RepeatedTranslation::Reading& reading) {
    return !reading.source.empty() && reading.translation == reading.source &&
           ComparableText::wordCount(reading.source) >= wordsOfARepeat;
}

std::vector<Kept> keptReadings(const std::vector<std::optional<std::string>>& translations,
                               const std::vector<std::string>& sources) {
    std::vector<Kept> kept;
    for (std::size_t k = 0; k < translations.size(); ++k)
        if (translations[k] && !Text::isWhiteSpace(*translations[k]))
            kept.push_back({k, RepeatedTranslation::of(sources[k], *translations[k])});
    return kept;
}

/// What shows the kept blocks not to be what their numbers say; none when they may be.
std::optional<Misplacement> misplacementOf(const std::vector<std::string>& sources,
                                           const std::vector<std::string>& context,
                                           const std::vector<Kept>& kept,
                                           const std::vector<std::optional<std::string>>& translations) {
    std::vector<std::string> blocks;
    std::vector<std::size_t> claims;
    for (const auto& block : kept) {
        blocks.push_back(*translations[block.line]);
        claims.push_back(block.line);
    }
    if (const auto belied = BlockAlignment::firstBelied(context, sources, blocks, claims))
        return Misplacement{"el bloque " + std::to_string(claims[*belied] + 1) +
                                " no parece la traducción de su línea",
                            std::nullopt};
    if (auto repeat = firstRepeat(kept, sources.size()))
        return repeat;
    return firstForeignEnglish(kept, context);
}

} // namespace

AnswerCheck::AnswerCheck(const std::vector<std::string>& sources, std::string_view answer, bool cut,
                         const std::vector<std::string>& context)
    : translations_(sources.size()), runaways_(sources.size(), false), echoes_(sources.size(), false) {
    const std::string text = readable(answer);
    takeBlocks(sources, context, BlockProtocol::blocksInOrder(text), cut, text);
}

bool AnswerCheck::keptAny() const {
    return std::any_of(translations_.begin(), translations_.end(),
                       [](const std::optional<std::string>& translation) { return translation.has_value(); });
}

void AnswerCheck::takeBlocks(const std::vector<std::string>& sources, const std::vector<std::string>& context,
                             Blocks blocks, bool cut, std::string_view answer) {
    const std::size_t n = sources.size();
    const bool whole = isWhole(blocks, n);
    if (cut && !blocks.empty()) {
        const std::string popped = std::move(blocks.back().second);
        blocks.pop_back(); // the block the limit cut short
        if (whole && n == 1 &&
            endsLikeItsSource(sources.front(), BlockText::cleaned(sources.front(), popped))) {
            // A line asked for alone that came back whole, up to its source's own last mark.
            takeByNumber(sources, context, {{1, popped}});
            return;
        }
        if (whole && n > 1) {
            // Every block came; only the last one may have been cut, and is asked for again.
            takeByNumber(sources, context, blocks);
            return;
        }
    }
    if (blocks.empty()) {
        problem_ = withoutBlocks(answer, cut);
        return;
    }
    if (auto problem = numberingProblem(blocks, n)) {
        auto chosen = cut ? std::nullopt : chosenSet(sources, context, blocks);
        if (!chosen) {
            if (problem_.empty())
                problem_ = std::move(*problem);
            return;
        }
        blocks = std::move(*chosen);
    }
    const auto last = std::max_element(blocks.begin(), blocks.end());
    const bool lastEmpty = Text::isWhiteSpace(last->second) && static_cast<std::size_t>(last->first) == n;
    const bool allEmpty = std::all_of(blocks.begin(), blocks.end(),
                                      [](const auto& block) { return Text::isWhiteSpace(block.second); });
    if (blocks.size() == n && (!lastEmpty || allEmpty)) {
        takeByNumber(sources, context, blocks);
        return;
    }
    takeAligned(sources, std::move(blocks), cut);
}

std::optional<AnswerCheck::Blocks> AnswerCheck::chosenSet(const std::vector<std::string>& sources,
                                                          const std::vector<std::string>& context,
                                                          const Blocks& blocks) {
    const std::size_t n = sources.size();
    // Runs of blocks numbered 1, 2, 3… in the order they came.
    std::vector<Blocks> runs;
    for (const auto& block : blocks) {
        if (block.first == 1)
            runs.emplace_back();
        else if (runs.empty() || runs.back().back().first + 1 != block.first)
            continue;
        runs.back().push_back(block);
    }
    const auto last =
        std::find_if(runs.rbegin(), runs.rend(), [&](const Blocks& run) { return run.size() == n; });
    if (last != runs.rend()) {
        note_ = "la respuesta trajo bloques de más (" + expectedNumbers(n) + " y llegaron " +
                std::to_string(blocks.size()) + "); se tomó su último juego completo";
        return *last;
    }
    const auto longest = std::max_element(
        runs.begin(), runs.end(), [](const Blocks& a, const Blocks& b) { return a.size() < b.size(); });
    if (longest == runs.end() || longest->size() < n)
        return std::nullopt;
    const std::size_t surplus = longest->size() - n;
    Blocks first(longest->begin(), longest->begin() + static_cast<std::ptrdiff_t>(n));
    Blocks after(longest->end() - static_cast<std::ptrdiff_t>(n), longest->end());
    for (auto& block : after)
        block.first -= static_cast<long long>(surplus);
    const auto problemOf = [&](const Blocks& set) {
        AnswerCheck reading(n);
        reading.takeByNumber(sources, context, set);
        return !reading.problem_.empty();
    };
    const bool firstFits = !problemOf(first);
    const bool afterFits = surplus <= context.size() && !problemOf(after);
    const std::string counts = expectedNumbers(n) + " y llegaron " + std::to_string(longest->size());
    if (firstFits && afterFits) {
        contextInDoubt_ = true;
        problem_ =
            "sobran bloques y no se puede saber si el modelo tradujo también el contexto (" + counts + ")";
        return std::nullopt;
    }
    if (!firstFits && !afterFits)
        return std::nullopt;
    note_ = firstFits ? "la respuesta trajo bloques de más al final (" + counts + "); se descartaron"
                      : "el modelo tradujo también el contexto (" + counts + "); se descartaron esos bloques";
    return firstFits ? first : after;
}

std::optional<std::string> AnswerCheck::numberingProblem(const Blocks& blocks, std::size_t n) {
    std::set<long long> seen;
    bool sound = true;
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
                               const std::vector<std::string>& context, const Blocks& blocks) {
    std::vector<std::string> dropped;
    for (const auto& [number, text] : blocks) {
        const auto slot = static_cast<std::size_t>(number - 1);
        std::string kept = BlockText::cleaned(sources[slot], text, &text == &blocks.back().second, &dropped);
        if (!Text::isWhiteSpace(kept) && BlockAlignment::isRunaway(sources[slot], kept))
            runaways_[slot] = true;
        else
            translations_[slot] = std::move(kept);
    }
    const auto kept = keptReadings(translations_, sources);
    if (const auto misplacement = misplacementOf(sources, context, kept, translations_)) {
        // Not salvaged by number: a block that is not its line's leaves every other in doubt.
        problem_ = "los bloques no corresponden a sus líneas (" + misplacement->what + ")";
        cutBefore_ = misplacement->cutBefore;
        translations_.assign(sources.size(), std::nullopt);
        runaways_.assign(sources.size(), false);
        return;
    }
    for (const auto& block : kept)
        echoes_[block.line] = isEcho(block.reading);
    noteDropped(dropped);
}

void AnswerCheck::noteDropped(const std::vector<std::string>& dropped) {
    if (dropped.empty())
        return;
    std::string lines;
    for (const auto& line : dropped)
        lines += (lines.empty() ? "«" : ", «") + Text::graphemePrefix(line, 40) + "»";
    note_ += (note_.empty() ? "" : "; ") + std::string("se quitaron líneas que no eran traducción (") +
             lines + ")";
}

void AnswerCheck::markEchoes(const std::vector<std::string>& sources) {
    for (const auto& block : keptReadings(translations_, sources))
        echoes_[block.line] = isEcho(block.reading);
}

void AnswerCheck::takeAligned(const std::vector<std::string>& sources, Blocks blocks, bool cut) {
    const std::size_t received = blocks.size();
    const bool lastEmpty = received == sources.size();
    // Empty blocks carry nothing to place.
    std::erase_if(blocks, [](const auto& block) { return Text::isWhiteSpace(block.second); });
    std::sort(blocks.begin(), blocks.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Each block is measured as it would be kept under its own number; once placed, it is
    // cleaned again for the line it goes to.
    std::vector<std::string> measured;
    measured.reserve(blocks.size());
    for (const auto& [number, text] : blocks)
        measured.push_back(BlockText::cleaned(sources[static_cast<std::size_t>(number - 1)], text));
    const BlockAlignment alignment(sources, measured);
    std::vector<std::string> dropped;
    for (std::size_t j = 0; j < blocks.size(); ++j)
        if (const auto place = alignment.places()[j]) {
            std::string kept =
                BlockText::cleaned(sources[*place], blocks[j].second, j + 1 == blocks.size(), &dropped);
            if (BlockAlignment::isRunaway(sources[*place], kept))
                runaways_[*place] = true;
            else
                translations_[*place] = std::move(kept);
        }
    markEchoes(sources);
    noteDropped(dropped);
    const std::string counts =
        "esperados " + std::to_string(sources.size()) + ", recibidos " + std::to_string(received);
    const std::string what = lastEmpty ? "los últimos bloques llegaron vacíos" : "faltan bloques";
    const std::string cutNote = cut ? "la respuesta llegó cortada por el límite de tokens; " : "";
    problem_ =
        keptAny() ? cutNote + what + " (" + counts + ")"
                  : cutNote + what + " y no se puede saber a qué línea corresponde cada uno (" + counts + ")";
}

} // namespace TalvoKit
