#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// Which answered blocks translate which source lines, so that a block is never put under
/// another line's time. The blocks are lined up with the source lines in order, as bilingual
/// texts are aligned: by length (a translation's length follows its source's, after Gale and
/// Church) and by what a translation keeps of its source (digits, placeholders and tags, names
/// left as they are, question and exclamation marks, quotation marks, leading dialogue dashes,
/// line counts). Each block may translate one line, two merged lines, half of a split line, a
/// line of the context shown before the batch, or nothing; each line may be left out.
class BlockAlignment {
public:
    /// How much likelier (in nats) one reading must be than another before the evidence counts.
    static constexpr double margin = 4.0;

    /// For an answer that lost some of its markers: `sources` are the batch's lines, `blocks`
    /// the answer's blocks in their numbers' order. A block is placed only where the best
    /// alignment gives it one line of its own and every alignment that does not costs at least
    /// `margin` more: when the evidence is thin, nothing is placed.
    BlockAlignment(const std::vector<std::string>& sources, const std::vector<std::string>& blocks);

    /// For each block, the index among `sources` it is shown to translate; none where it is not.
    const std::vector<std::optional<std::size_t>>& places() const { return places_; }

    /// For an answer read by its numbers, block k taken as the translation of
    /// `sources[claims[k]]` (`claims` ascending): the first block the evidence shows to be
    /// something else — another line, a line of `context` (the lines shown before the batch),
    /// two lines at once, half a line or nothing, likelier by `margin`; or one of two blocks
    /// that traded places. None when every block may be what its number says: thin evidence
    /// never belies a number.
    static std::optional<std::size_t> firstBelied(const std::vector<std::string>& context,
                                                  const std::vector<std::string>& sources,
                                                  const std::vector<std::string>& blocks,
                                                  const std::vector<std::size_t>& claims);

    /// Whether `block` is no translation of `source` but a runaway: far longer than the length
    /// model allows any translation of it, or with many more lines than it.
    static bool isRunaway(std::string_view source, std::string_view block);

private:
    std::vector<std::optional<std::size_t>> places_;
};

} // namespace TalvoKit
