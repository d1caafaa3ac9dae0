/*
 * Finds the cheapest in-order alignment of blocks and source lines by dynamic programming, and
 * places a block only when the evidence is clear. Each text is reduced to `Clues`, whose
 * comparison gives the cost of pairing texts. `Grid` first tabulates these costs, then sweeps
 * forward and backward, so that the cheapest full alignment through any step is the sum of three
 * numbers. `placeOf` uses those sums to weigh the best place of a block against everything else
 * that could have happened to it.
 */
#include "TalvoKit/Translate/BlockAlignment.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace TalvoKit {
namespace {

// Infinity stays infinite when finite costs are added, so `std::min` passes over steps that do not
// exist.
constexpr double unreachable = std::numeric_limits<double>::infinity();

/// How often each way a block relates to the lines happens with real models, as costs
/// (negative natural logarithms): one block per line nearly always; a dropped line now and
/// then; merged lines, split lines and blocks of nothing rarely.
const double oneToOne = -std::log(0.90);
// About 3.2, against 0.1 for an ordinary pair; the rarer the event, the higher its cost.
const double lineLeftOut = -std::log(0.04);
const double blockOfNothing = -std::log(0.01);
const double twoLinesMerged = -std::log(0.03);
const double lineSplit = -std::log(0.02);

/// Spanish runs about a tenth longer than English; the variance per character is Gale and
/// Church's.
constexpr double lengthRatio = 1.1;
constexpr double varianceRate = 6.8;

/// What a translation is expected to keep of its source, gathered once per text.
struct Clues {
    double length = 0;
    std::vector<std::string> digits;
    std::vector<std::string> marks;
    int dashes = 0;
    bool question = false;
    /// Words written with a capital inside a sentence: most likely names, which stay as they are.
    std::vector<std::string> names;
    // Kept with their case, since names are looked up here exactly as written.
    std::set<std::string> words;
    std::string plain;
};

// Lowercasing makes `<I>` equal to `<i>`, and sorting is what `differences` needs from its input.
std::vector<std::string> sortedMatches(const Regex& pattern, std::string_view text) {
    std::vector<std::string> found;
    for (const auto& match : pattern.allMatches(text))
        found.push_back(Text::lowercased(match.text()));
    std::sort(found.begin(), found.end());
    return found;
}

void gatherWords(std::string_view text, Clues& clues) {
    static const Regex word(R"([\p{L}\p{M}]+)");
    static const Regex capital(R"(^\p{Lu})");
    // A full stop to begin with makes the first word of the text count as a sentence start.
    char before = '.';
    std::size_t previousEnd = 0;
    for (const auto& match : word.allMatches(text)) {
        // Leaves in `before` the last byte between the two words that is not a space or tab. A
        // line break is kept, so a word opening a new line is no name.
        for (std::size_t k = previousEnd; k < match.begin(); ++k)
            if (text[k] != ' ' && text[k] != '\t')
                before = text[k];
        previousEnd = match.end();
        const std::string found(match.text());
        clues.words.insert(found);
        // Any byte outside ASCII counts as a sentence start too, which covers curly quotes and
        // long dashes; a name after one is missed rather than a plain word taken for a name.
        const bool sentenceStart = std::string_view(".!?:-\n\"¿¡").find(before) != std::string_view::npos ||
                                   static_cast<unsigned char>(before) >= 0x80;
        if (!sentenceStart && capital.search(found))
            clues.names.push_back(found);
        // Stands for the word just read: if only blanks follow, the next word is inside the
        // sentence.
        before = 'a';
    }
}

Clues cluesOf(std::string_view text) {
    static const Regex digits("[0-9]+");
    static const Regex marks(std::string(AssText::placeholderPattern) + "|<[^<>]{1,40}>");
    static const Regex dash(R"(^[ \t]*[-‐‑–—])", {.multiline = true});
    Clues clues;
    // Graphemes rather than bytes, so an accented letter does not make a text look longer.
    clues.length = static_cast<double>(Text::graphemeCount(text));
    clues.digits = sortedMatches(digits, text);
    clues.marks = sortedMatches(marks, text);
    clues.dashes = static_cast<int>(dash.allMatches(text).size());
    clues.question = text.find('?') != std::string_view::npos;
    gatherWords(text, clues);
    clues.plain = Text::trimmed(text);
    return clues;
}

// Gives the clues of two neighbouring texts as if joined by a space, which is the extra 1 in the
// length. Digits and marks are sorted again for `differences`; names are only counted, so their
// order is free.
Clues merged(const Clues& a, const Clues& b) {
    Clues both = a;
    both.length += b.length + 1;
    both.digits.insert(both.digits.end(), b.digits.begin(), b.digits.end());
    std::sort(both.digits.begin(), both.digits.end());
    both.marks.insert(both.marks.end(), b.marks.begin(), b.marks.end());
    std::sort(both.marks.begin(), both.marks.end());
    both.dashes += b.dashes;
    both.question = a.question || b.question;
    both.names.insert(both.names.end(), b.names.begin(), b.names.end());
    both.words.insert(b.words.begin(), b.words.end());
    both.plain += " " + b.plain;
    return both;
}

/// How many items the two sorted lists do not share.
std::size_t differences(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    std::vector<std::string> apart;
    std::set_symmetric_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(apart));
    return apart.size();
}

/// Gale and Church: how unlikely a translation of this length is for a source of that length.
double lengthCost(double source, double translation) {
    // A source of 20 expects 22 characters with a deviation of about 11.7. A translation of 22
    // costs 0 and one of 45 about 3.0. The lower bound of 1 avoids dividing by zero for an empty
    // source, and 1e-12 caps the cost near 27.6.
    const double expected = std::max(source, 1.0);
    const double delta = (translation - expected * lengthRatio) / std::sqrt(expected * varianceRate);
    return -std::log(std::max(std::erfc(std::abs(delta) / std::sqrt(2.0)), 1e-12));
}

/// Evidence from what a translation keeps: negative where it agrees with the source, positive
/// where it contradicts it.
double anchorCost(const Clues& source, const Clues& translation) {
    double cost = 0;
    const auto listCost = [](const std::vector<std::string>& a, const std::vector<std::string>& b,
                             double agree, double perDifference) {
        // Neither text having any is no evidence either way.
        if (a.empty() && b.empty())
            return 0.0;
        // A changed item counts twice, once for each side: "12" against "13" gives 2 differences
        // and, for digits, a cost of 5.0. More than 3 differences cost no more than 3.
        const auto apart = differences(a, b);
        return apart == 0 ? agree : perDifference * static_cast<double>(std::min<std::size_t>(apart, 3));
    };
    cost += listCost(source.digits, translation.digits, -3.0, 2.5);
    cost += listCost(source.marks, translation.marks, -2.0, 2.0);
    if (source.dashes > 0 || translation.dashes > 0)
        cost += source.dashes == translation.dashes ? -1.0 : 3.0;
    if (source.question != translation.question)
        cost += 1.0;
    if (!source.names.empty()) {
        // One name found again gives -1.5, two or more give -3.0, and none gives +1.0, a mild
        // penalty because a capitalised word may well be translated.
        const auto kept =
            std::count_if(source.names.begin(), source.names.end(),
                          [&](const std::string& name) { return translation.words.contains(name); });
        cost += kept > 0 ? -1.5 * static_cast<double>(std::min<long>(kept, 2)) : 1.0;
    }
    if (!source.plain.empty() && source.plain == translation.plain)
        cost -= 3.0;
    return cost;
}

double matchCost(const Clues& source, const Clues& translation) {
    return lengthCost(source.length, translation.length) + anchorCost(source, translation);
}

/// The grid of alignments: cell (j, i) stands for the first j blocks lined up with the first i
/// lines.
class Grid {
public:
    Grid(const std::vector<std::string>& sources, const std::vector<std::string>& blocks)
        : n_(sources.size()), m_(blocks.size()) {
        std::vector<Clues> lines;
        std::vector<Clues> answered;
        lines.reserve(n_);
        answered.reserve(m_);
        for (const auto& text : sources)
            lines.push_back(cluesOf(text));
        for (const auto& text : blocks)
            answered.push_back(cluesOf(text));
        // Must come before `fill`, whose steps read these tables.
        weighCosts(lines, answered);
        forward_.assign((m_ + 1) * (n_ + 1), unreachable);
        backward_.assign((m_ + 1) * (n_ + 1), unreachable);
        fill();
    }

    // Compares the cheapest full alignment that gives block j one line of its own with the
    // cheapest that does anything else with it: another line, no line, two merged lines, or half
    // of a split line.
    std::optional<std::size_t> placeOf(std::size_t j) const {
        const double best = backward(0, 0);
        std::optional<std::size_t> place;
        double onPath = unreachable;
        double elsewhere = unreachable;
        for (std::size_t i = 0; i < n_; ++i) {
            const double through = forward(j, i) + single(j, i) + backward(j + 1, i + 1);
            if (through < onPath) {
                // The former favourite becomes a rival, so the second-best line also counts
                // against the block.
                elsewhere = std::min(elsewhere, onPath);
                onPath = through;
                place = i;
            } else {
                elsewhere = std::min(elsewhere, through);
            }
        }
        // Includes i = n_, since a block of nothing may come after the last line.
        for (std::size_t i = 0; i <= n_; ++i) {
            elsewhere = std::min(elsewhere, forward(j, i) + blockOfNothing + backward(j + 1, i));
            if (i + 2 <= n_)
                elsewhere = std::min(elsewhere, forward(j, i) + mergedLines(j, i) + backward(j + 1, i + 2));
            if (i < n_ && j + 2 <= m_)
                elsewhere = std::min(elsewhere, forward(j, i) + splitLine(j, i) + backward(j + 2, i + 1));
            // Here block j is the second half of a split that began with block j - 1.
            if (i < n_ && j >= 1)
                elsewhere =
                    std::min(elsewhere, forward(j - 1, i) + splitLine(j - 1, i) + backward(j + 1, i + 1));
        }
        // The small tolerance absorbs rounding, as the same path is summed in different orders. If
        // the best path costs 5.0, a rival at 8.0 leaves the block unplaced and one at 9.5 lets it
        // through. Placed blocks all lie on the best alignment, so no two of them share a line.
        if (!place || onPath > best + 1e-9 || elsewhere - onPath < BlockAlignment::margin)
            return std::nullopt;
        return place;
    }

private:
    /// The cost of every step that pairs texts, worked out once: the grid's passes read each
    /// many times.
    void weighCosts(const std::vector<Clues>& lines, const std::vector<Clues>& answered) {
        single_.assign(m_ * n_, unreachable);
        mergedLines_.assign(m_ * n_, unreachable);
        splitLine_.assign(m_ * n_, unreachable);
        std::vector<Clues> linePairs;
        for (std::size_t i = 0; i + 1 < n_; ++i)
            linePairs.push_back(merged(lines[i], lines[i + 1]));
        std::vector<Clues> blockPairs;
        for (std::size_t j = 0; j + 1 < m_; ++j)
            blockPairs.push_back(merged(answered[j], answered[j + 1]));
        for (std::size_t j = 0; j < m_; ++j)
            for (std::size_t i = 0; i < n_; ++i) {
                single_[j * n_ + i] = oneToOne + matchCost(lines[i], answered[j]);
                if (i + 1 < n_)
                    mergedLines_[j * n_ + i] = twoLinesMerged + matchCost(linePairs[i], answered[j]);
                if (j + 1 < m_)
                    splitLine_[j * n_ + i] = lineSplit + matchCost(lines[i], blockPairs[j]);
            }
    }

    double single(std::size_t j, std::size_t i) const { return single_[j * n_ + i]; }
    /// Block j translating lines i and i + 1.
    double mergedLines(std::size_t j, std::size_t i) const { return mergedLines_[j * n_ + i]; }
    /// Blocks j and j + 1 translating line i.
    double splitLine(std::size_t j, std::size_t i) const { return splitLine_[j * n_ + i]; }

    // These grids have n_ + 1 cells per row, against n_ in the cost tables, because a cell counts
    // the lines used up, from 0 to n_.
    double& forwardAt(std::size_t j, std::size_t i) { return forward_[j * (n_ + 1) + i]; }
    double& backwardAt(std::size_t j, std::size_t i) { return backward_[j * (n_ + 1) + i]; }
    double forward(std::size_t j, std::size_t i) const { return forward_[j * (n_ + 1) + i]; }
    double backward(std::size_t j, std::size_t i) const { return backward_[j * (n_ + 1) + i]; }

    /// Every step from (j, i) to a later cell with its cost.
    template <typename Visit> void steps(std::size_t j, std::size_t i, Visit visit) const {
        // The bounds tested here keep each step inside the grid and each cost lookup inside its
        // table.
        if (j < m_ && i < n_)
            visit(j + 1, i + 1, single(j, i));
        if (i < n_)
            visit(j, i + 1, lineLeftOut);
        if (j < m_)
            visit(j + 1, i, blockOfNothing);
        if (j < m_ && i + 2 <= n_)
            visit(j + 1, i + 2, mergedLines(j, i));
        if (j + 2 <= m_ && i < n_)
            visit(j + 2, i + 1, splitLine(j, i));
    }

    // Every step raises j or i and lowers neither, so one ascending sweep settles a cell before
    // leaving it. That order, not the sign of the costs, makes the result right, as agreement can
    // make a cost negative.
    void fill() {
        forwardAt(0, 0) = 0;
        for (std::size_t j = 0; j <= m_; ++j)
            for (std::size_t i = 0; i <= n_; ++i) {
                const double here = forward(j, i);
                if (here == unreachable)
                    continue;
                steps(j, i, [&](std::size_t toJ, std::size_t toI, double cost) {
                    forwardAt(toJ, toI) = std::min(forward(toJ, toI), here + cost);
                });
            }
        backwardAt(m_, n_) = 0;
        // Runs from m_ down to 0 without the unsigned counter wrapping inside the loop; later
        // cells are complete when an earlier one reads them.
        for (std::size_t j = m_ + 1; j-- > 0;)
            for (std::size_t i = n_ + 1; i-- > 0;)
                steps(j, i, [&](std::size_t toJ, std::size_t toI, double cost) {
                    backwardAt(j, i) = std::min(backward(j, i), cost + backward(toJ, toI));
                });
    }

    std::size_t n_;
    std::size_t m_;
    std::vector<double> single_;
    std::vector<double> mergedLines_;
    std::vector<double> splitLine_;
    // Cheapest cost from the start to each cell; `backward_` holds the cheapest from each cell to
    // the end.
    std::vector<double> forward_;
    std::vector<double> backward_;
};

} // namespace

BlockAlignment::BlockAlignment(const std::vector<std::string>& sources,
                               const std::vector<std::string>& blocks)
    : places_(blocks.size()) {
    // With nothing to compare, every place stays empty.
    if (sources.empty() || blocks.empty())
        return;
    const Grid grid(sources, blocks);
    for (std::size_t j = 0; j < blocks.size(); ++j)
        places_[j] = grid.placeOf(j);
}

} // namespace TalvoKit
