#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace TalvoKit {

/// Which answered blocks can be shown to translate which source line when an answer lost some
/// of its markers, so that a block is never put under another line's time. The blocks are
/// lined up with the source lines in order, as bilingual texts are aligned: by length (a
/// translation's length follows its source's, after Gale and Church) and by what a translation
/// keeps of its source (digits, placeholders and tags, names left as they are, question and
/// exclamation marks, leading dialogue dashes). Each block may translate one line, two merged
/// lines, or half of a split line, or none; each line may be left out. A block is placed only
/// where the best alignment gives it one line of its own and every alignment that does not
/// costs at least `margin` more: when the evidence is thin, nothing is placed.
class BlockAlignment {
public:
    /// How much likelier (in nats) the best alignment must be than any that places the block
    /// elsewhere.
    static constexpr double margin = 4.0;

    /// `sources` are the batch's lines, `blocks` the answer's blocks in their numbers' order.
    BlockAlignment(const std::vector<std::string>& sources, const std::vector<std::string>& blocks);

    /// For each block, the index among `sources` it is shown to translate; none where it is not.
    const std::vector<std::optional<std::size_t>>& places() const { return places_; }

private:
    std::vector<std::optional<std::size_t>> places_;
};

} // namespace TalvoKit
