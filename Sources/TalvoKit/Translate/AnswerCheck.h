#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace TalvoKit {

/// What of one answer to a batch may be kept. Every answer is aligned with its lines, whatever
/// its count: a block is kept only where nothing shows it to be another line's.
///
/// An answer whose markers are 1 to n, each once, is read by its numbers, but only when the
/// alignment (`BlockAlignment::firstBelied`) finds no block that translates another line, the
/// context or nothing, and no two blocks that traded places; and when the checks that cost
/// nothing pass: no two blocks bring the same text for different lines, no block also holds its
/// neighbour's translation, none is another line's English. An answer that fails them is not
/// salvaged by number: nothing of it is kept. Blocks beyond a sound 1 to n (a closing block, a
/// draft before the final set, the context answered first) are dropped, with a note, where the
/// alignment can tell which set is the answer. An answer that lacks some markers, or whose last
/// blocks are empty, cannot tell a dropped last block from a dropped middle block with the rest
/// renumbered, so its blocks are kept only where `BlockAlignment` shows which line each
/// translates. An answer cut off by the token limit never has its last block kept. A block far
/// longer than its line (`BlockAlignment::isRunaway`) is never kept. The answer's text is read in
/// Normalization Form C, without invisible characters, and every kept block is
/// `BlockText::cleaned`.
class AnswerCheck {
public:
    /// `sources` are the batch's lines in block order; `context` the lines the prompt showed
    /// before the first block; `cut` says the engine reported the answer cut off by its token
    /// limit.
    AnswerCheck(const std::vector<std::string>& sources, std::string_view answer, bool cut,
                const std::vector<std::string>& context = {});

    /// Per line of the batch, the translation that may be kept; none where the answer gives
    /// none that can be shown to be that line's.
    const std::vector<std::optional<std::string>>& translations() const { return translations_; }
    /// Per line of the batch, whether its block was a runaway, far longer than the line.
    const std::vector<bool>& runaways() const { return runaways_; }
    /// Per line of the batch, whether its kept translation is its English source given back,
    /// however it was written (`ComparableText`): a sentence of three words or more that reads
    /// the same.
    const std::vector<bool>& echoes() const { return echoes_; }
    /// Whether any line got a translation.
    bool keptAny() const;
    /// What was wrong with the answer, for a warning; empty when nothing was.
    const std::string& problem() const { return problem_; }
    /// What was dropped of an answer otherwise kept (surplus blocks, label lines, words to the
    /// user after the last block), for a warning; empty when nothing was.
    const std::string& note() const { return note_; }
    /// Whether the answer may have translated the context as blocks of its own, which a
    /// prompt without context cannot lead it to.
    bool contextInDoubt() const { return contextInDoubt_; }

    /// Where a batch whose answer failed is best cut in two: between two blocks found to be
    /// one line's, so that they go out apart; none when halves will do.
    std::optional<std::size_t> cutBefore() const { return cutBefore_; }

private:
    /// A check of `n` lines with nothing kept yet, for weighing one reading of an answer.
    explicit AnswerCheck(std::size_t n) : translations_(n), runaways_(n, false), echoes_(n, false) {}

    using Blocks = std::vector<std::pair<long long, std::string>>;

    void takeBlocks(const std::vector<std::string>& sources, const std::vector<std::string>& context,
                    Blocks blocks, bool cut, std::string_view answer);
    void takeByNumber(const std::vector<std::string>& sources, const std::vector<std::string>& context,
                      const Blocks& blocks);
    void takeAligned(const std::vector<std::string>& sources, Blocks blocks, bool cut);
    /// The sound set of 1 to n among blocks that hold more, chosen as `note_` says; none when
    /// there is no such set or no telling which it is.
    std::optional<Blocks> chosenSet(const std::vector<std::string>& sources,
                                    const std::vector<std::string>& context, const Blocks& blocks);
    /// Notes the lines that the cleaning of the kept blocks took out.
    void noteDropped(const std::vector<std::string>& dropped);
    /// Marks the kept translations that are their lines' English.
    void markEchoes(const std::vector<std::string>& sources);
    /// The problem of blocks numbered outside 1 to n or twice; none when the numbering is sound.
    static std::optional<std::string> numberingProblem(const Blocks& blocks, std::size_t n);

    std::vector<std::optional<std::string>> translations_;
    std::vector<bool> runaways_;
    std::vector<bool> echoes_;
    std::string problem_;
    std::string note_;
    bool contextInDoubt_ = false;
    std::optional<std::size_t> cutBefore_;
};

} // namespace TalvoKit
