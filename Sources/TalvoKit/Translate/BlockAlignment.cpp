#include "TalvoKit/Translate/BlockAlignment.h"

#include "TalvoKit/Translate/TranslationClues.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace TalvoKit {
namespace {

// Infinity stays infinite when finite costs are added, so `std::min` passes over steps that do not
// exist.
constexpr double unreachable = std::numeric_limits<double>::infinity();

/// How often each way a block relates to the lines happens with real models, as costs
/// (negative natural logarithms): one block per line nearly always; a dropped line now and
/// then; merged lines, split lines, blocks of nothing and a line of the context answered as a
/// block rarely.
const double oneToOne = -std::log(0.90);
const double lineLeftOut = -std::log(0.04);
const double blockOfNothing = -std::log(0.01);
const double twoLinesMerged = -std::log(0.03);
const double lineSplit = -std::log(0.02);
const double contextAnswered = -std::log(0.02);

/// A block read by its number may stand this many lines away from its own in an alternative
/// reading: a model that slides, slides by a line or two.
constexpr std::size_t band = 3;

/// A block this many standard deviations of the length model longer than its source is no
/// translation of it; neither is one with more than twice its lines and two more.
constexpr double runawayDeviations = 8.0;

std::vector<TranslationClues> cluesOf(const std::vector<std::string>& texts) {
    std::vector<TranslationClues> clues;
    clues.reserve(texts.size());
    for (const auto& text : texts)
        clues.push_back(TranslationClues::of(text));
    return clues;
}

/// The grid of alignments: cell (j, i) stands for the first j blocks lined up with the first i
/// lines, the `context` lines first among them. Each row may be limited to a range of lines, so
/// that a reading by numbers weighs only the alternatives near each block's own line.
class Grid {
public:
    /// `ranges`: for each of the m + 1 rows, the first and last line it may reach.
    Grid(const std::vector<TranslationClues>& lines, std::size_t context,
         const std::vector<TranslationClues>& blocks, std::vector<std::pair<std::size_t, std::size_t>> ranges)
        : n_(lines.size()), m_(blocks.size()), context_(context), ranges_(std::move(ranges)) {
        weighCosts(lines, blocks);
        forward_.assign((m_ + 1) * (n_ + 1), unreachable);
        backward_.assign((m_ + 1) * (n_ + 1), unreachable);
        fill();
    }

    /// The line block j is placed at without doubt; none when the evidence leaves doubt.
    std::optional<std::size_t> placeOf(std::size_t j) const {
        std::optional<std::size_t> place;
        double onPath = unreachable;
        for (std::size_t i = ranges_[j].first; i <= ranges_[j].second && i < n_; ++i)
            if (const double here = through(j, i); here < onPath) {
                onPath = here;
                place = i;
            }
        if (!place || onPath > backward(0, 0) + 1e-9 ||
            elsewhere(j, *place) - onPath < BlockAlignment::margin)
            return std::nullopt;
        return place;
    }

    /// Whether some alignment that does not give block j line i of its own is likelier, by the
    /// margin, than every one that does.
    bool belies(std::size_t j, std::size_t i) const {
        return elsewhere(j, i) + BlockAlignment::margin < through(j, i);
    }

private:
    bool inRange(std::size_t j, std::size_t i) const {
        return i >= ranges_[j].first && i <= ranges_[j].second && i <= n_;
    }

    /// The best alignment that gives block j line i of its own.
    double through(std::size_t j, std::size_t i) const {
        if (!inRange(j, i) || !inRange(j + 1, i + 1))
            return unreachable;
        return forward(j, i) + single(j, i) + backward(j + 1, i + 1);
    }

    /// The best alignment in which block j is anything but line i's alone.
    double elsewhere(std::size_t j, std::size_t i) const {
        double best = unreachable;
        const auto consider = [&](std::size_t fromJ, std::size_t fromI, double cost, std::size_t toJ,
                                  std::size_t toI) {
            if (inRange(fromJ, fromI) && toJ <= m_ && toI <= n_ && inRange(toJ, toI))
                best = std::min(best, forward(fromJ, fromI) + cost + backward(toJ, toI));
        };
        for (std::size_t k = ranges_[j].first; k <= ranges_[j].second && k <= n_; ++k) {
            if (k != i && k < n_)
                consider(j, k, single(j, k), j + 1, k + 1);
            consider(j, k, blockOfNothing, j + 1, k);
            if (k + 2 <= n_)
                consider(j, k, mergedLines(j, k), j + 1, k + 2);
            if (k < n_ && j + 2 <= m_)
                consider(j, k, splitLine(j, k), j + 2, k + 1);
            if (k < n_ && j >= 1)
                consider(j - 1, k, splitLine(j - 1, k), j + 1, k + 1);
        }
        return best;
    }

    /// The cost of every step that pairs texts within the rows' ranges, worked out once: the
    /// grid's passes read each many times.
    void weighCosts(const std::vector<TranslationClues>& lines, const std::vector<TranslationClues>& blocks) {
        single_.assign(m_ * n_, unreachable);
        mergedLines_.assign(m_ * n_, unreachable);
        splitLine_.assign(m_ * n_, unreachable);
        std::vector<TranslationClues> linePairs;
        for (std::size_t i = 0; i + 1 < n_; ++i)
            linePairs.push_back(i + 1 >= context_ ? TranslationClues::merged(lines[i], lines[i + 1])
                                                  : TranslationClues{});
        std::vector<TranslationClues> blockPairs;
        for (std::size_t j = 0; j + 1 < m_; ++j)
            blockPairs.push_back(TranslationClues::merged(blocks[j], blocks[j + 1]));
        for (std::size_t j = 0; j < m_; ++j)
            for (std::size_t i = ranges_[j].first; i <= ranges_[j].second && i < n_; ++i) {
                const double prior = i < context_ ? contextAnswered : oneToOne;
                single_[j * n_ + i] = prior + TranslationClues::matchCost(lines[i], blocks[j]);
                if (i + 1 < n_ && i + 1 >= context_)
                    mergedLines_[j * n_ + i] = twoLinesMerged + (i < context_ ? contextAnswered : 0) +
                                               TranslationClues::matchCost(linePairs[i], blocks[j]);
                if (j + 1 < m_ && i >= context_)
                    splitLine_[j * n_ + i] = lineSplit + TranslationClues::matchCost(lines[i], blockPairs[j]);
            }
    }

    double single(std::size_t j, std::size_t i) const { return single_[j * n_ + i]; }
    /// Block j translating lines i and i + 1.
    double mergedLines(std::size_t j, std::size_t i) const { return mergedLines_[j * n_ + i]; }
    /// Blocks j and j + 1 translating line i.
    double splitLine(std::size_t j, std::size_t i) const { return splitLine_[j * n_ + i]; }
    /// A line of the context is expected to be left out.
    double leftOut(std::size_t i) const { return i < context_ ? 0.0 : lineLeftOut; }

    // These grids have n_ + 1 cells per row, against n_ in the cost tables, because a cell counts
    // the lines used up, from 0 to n_.
    double& forwardAt(std::size_t j, std::size_t i) { return forward_[j * (n_ + 1) + i]; }
    double& backwardAt(std::size_t j, std::size_t i) { return backward_[j * (n_ + 1) + i]; }
    double forward(std::size_t j, std::size_t i) const { return forward_[j * (n_ + 1) + i]; }
    double backward(std::size_t j, std::size_t i) const { return backward_[j * (n_ + 1) + i]; }

    /// Every step from (j, i) to a later cell within its row's range, with its cost.
    template <typename Visit> void steps(std::size_t j, std::size_t i, Visit visit) const {
        const auto step = [&](std::size_t toJ, std::size_t toI, double cost) {
            if (cost < unreachable && inRange(toJ, toI))
                visit(toJ, toI, cost);
        };
        if (j < m_ && i < n_)
            step(j + 1, i + 1, single(j, i));
        if (i < n_)
            step(j, i + 1, leftOut(i));
        if (j < m_)
            step(j + 1, i, blockOfNothing);
        if (j < m_ && i + 2 <= n_)
            step(j + 1, i + 2, mergedLines(j, i));
        if (j + 2 <= m_ && i < n_)
            step(j + 2, i + 1, splitLine(j, i));
    }

    void fill() {
        forwardAt(0, 0) = 0;
        for (std::size_t j = 0; j <= m_; ++j)
            for (std::size_t i = ranges_[j].first; i <= ranges_[j].second && i <= n_; ++i) {
                const double here = forward(j, i);
                if (here == unreachable)
                    continue;
                steps(j, i, [&](std::size_t toJ, std::size_t toI, double cost) {
                    forwardAt(toJ, toI) = std::min(forward(toJ, toI), here + cost);
                });
            }
        backwardAt(m_, n_) = 0;
        for (std::size_t j = m_ + 1; j-- > 0;)
            for (std::size_t i = std::min(ranges_[j].second, n_) + 1; i-- > ranges_[j].first;)
                steps(j, i, [&](std::size_t toJ, std::size_t toI, double cost) {
                    backwardAt(j, i) = std::min(backward(j, i), cost + backward(toJ, toI));
                });
    }

    std::size_t n_;
    std::size_t m_;
    std::size_t context_;
    std::vector<std::pair<std::size_t, std::size_t>> ranges_;
    std::vector<double> single_;
    std::vector<double> mergedLines_;
    std::vector<double> splitLine_;
    // Cheapest cost from the start to each cell; `backward_` holds the cheapest from each cell to
    // the end.
    std::vector<double> forward_;
    std::vector<double> backward_;
};

/// For blocks claiming lines `claims` (lines after `context` lines of context), rows that reach
/// `band` lines either side of the lines their blocks claim; the first row reaches back to the
/// start and the last one on to the end.
std::vector<std::pair<std::size_t, std::size_t>> rangesNear(const std::vector<std::size_t>& claims,
                                                            std::size_t context, std::size_t lines) {
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    ranges.reserve(claims.size() + 1);
    std::size_t previousEnd = 0; // where the line of the block before ends
    for (std::size_t j = 0; j <= claims.size(); ++j) {
        const std::size_t own = j < claims.size() ? context + claims[j] : lines;
        const std::size_t low = std::min(previousEnd, own);
        const std::size_t high = std::max(previousEnd, own);
        ranges.emplace_back(j == 0 ? 0 : low - std::min(low, band),
                            j == claims.size() ? lines : std::min(lines, high + band));
        previousEnd = own + 1;
    }
    return ranges;
}

/// The first block of two that traded places: where the blocks' clues fit each other's lines
/// better than their own by the margin. (In good answers of real dialogue, no pair comes within
/// 1.3 nats of it.)
std::optional<std::size_t> firstSwapped(const std::vector<TranslationClues>& lines,
                                        const std::vector<TranslationClues>& blocks,
                                        const std::vector<std::size_t>& claims) {
    // Only a block with some evidence against its own line can have traded places.
    std::vector<std::size_t> doubtful;
    std::vector<double> own(blocks.size());
    for (std::size_t j = 0; j < blocks.size(); ++j) {
        own[j] = TranslationClues::matchCost(lines[claims[j]], blocks[j]);
        if (own[j] > 0.5)
            doubtful.push_back(j);
    }
    for (std::size_t a = 0; a < doubtful.size(); ++a)
        for (std::size_t b = a + 1; b < doubtful.size(); ++b) {
            const std::size_t x = doubtful[a];
            const std::size_t y = doubtful[b];
            const double traded = TranslationClues::matchCost(lines[claims[y]], blocks[x]) +
                                  TranslationClues::matchCost(lines[claims[x]], blocks[y]);
            if (own[x] + own[y] - traded > BlockAlignment::margin)
                return x;
        }
    return std::nullopt;
}

} // namespace

BlockAlignment::BlockAlignment(const std::vector<std::string>& sources,
                               const std::vector<std::string>& blocks)
    : places_(blocks.size()) {
    if (sources.empty() || blocks.empty())
        return;
    const std::vector<std::pair<std::size_t, std::size_t>> everywhere(blocks.size() + 1, {0, sources.size()});
    const Grid grid(cluesOf(sources), 0, cluesOf(blocks), everywhere);
    for (std::size_t j = 0; j < blocks.size(); ++j)
        places_[j] = grid.placeOf(j);
}

std::optional<std::size_t> BlockAlignment::firstBelied(const std::vector<std::string>& context,
                                                       const std::vector<std::string>& sources,
                                                       const std::vector<std::string>& blocks,
                                                       const std::vector<std::size_t>& claims) {
    if (blocks.empty())
        return std::nullopt;
    auto lines = cluesOf(context);
    auto own = cluesOf(sources);
    lines.insert(lines.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    const auto answered = cluesOf(blocks);
    const Grid grid(lines, context.size(), answered, rangesNear(claims, context.size(), lines.size()));
    for (std::size_t j = 0; j < blocks.size(); ++j)
        if (grid.belies(j, context.size() + claims[j]))
            return j;
    std::vector<std::size_t> placed;
    placed.reserve(claims.size());
    for (const std::size_t claim : claims)
        placed.push_back(context.size() + claim);
    return firstSwapped(lines, answered, placed);
}

bool BlockAlignment::isRunaway(std::string_view source, std::string_view block) {
    const auto from = TranslationClues::of(source);
    const auto to = TranslationClues::of(block);
    return TranslationClues::lengthDeviation(from.length, to.length) > runawayDeviations ||
           to.lines > 2 * std::max(from.lines, 1) + 2;
}

} // namespace TalvoKit
