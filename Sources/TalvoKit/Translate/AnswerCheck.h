#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// What of one answer to a batch may be kept. An answer whose markers are exactly 1 to n, each
/// once (in any order), is taken block by block. A number outside 1 to n, or one given twice,
/// means the model lost count: nothing is kept. An answer that lacks some markers cannot tell
/// a dropped last block from a dropped middle block with the rest renumbered, so its blocks are
/// kept only where `BlockAlignment` shows which line each translates. An answer cut off by the
/// token limit never has its last block kept. Every kept block is `BlockText::cleaned`.
class AnswerCheck {
public:
    /// `sources` are the batch's lines in block order; `cut` says the engine reported the answer
    /// cut off by its token limit.
    AnswerCheck(const std::vector<std::string>& sources, std::string_view answer, bool cut);

    /// Per line of the batch, the translation that may be kept; none where the answer gives
    /// none that can be shown to be that line's.
    const std::vector<std::optional<std::string>>& translations() const { return translations_; }
    /// Whether any line got a translation.
    bool keptAny() const;
    /// What was wrong with the answer, for a warning; empty when nothing was.
    const std::string& problem() const { return problem_; }

private:
    void takeByNumber(const std::vector<std::string>& sources,
                      const std::vector<std::pair<long long, std::string>>& blocks);
    void takeAligned(const std::vector<std::string>& sources,
                     std::vector<std::pair<long long, std::string>> blocks);
    /// The problem of blocks numbered outside 1 to n or twice; none when the numbering is sound.
    static std::optional<std::string>
    numberingProblem(const std::vector<std::pair<long long, std::string>>& blocks, std::size_t n);

    std::vector<std::optional<std::string>> translations_;
    std::string problem_;
};

} // namespace TalvoKit
