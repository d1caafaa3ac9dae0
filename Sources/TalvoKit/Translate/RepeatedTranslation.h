#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The checks that cost nothing and show a block to be another line's: two different lines
/// that got the same text, a block that also holds its neighbour's translation. Texts compare
/// as `ComparableText` reads them; lines that count as one (`SameLine`) may share their
/// translations and never count.
namespace TalvoKit::RepeatedTranslation {

/// When two lines count as one, whose translations may be the same: `equal`, only when their
/// sources read the same; `overlapping`, also when one source holds the other ("Wait." and
/// "Wait, wait, wait.").
enum class SameLine { equal, overlapping };

/// A line's source and the translation given for it, read once for the comparisons.
struct Reading {
    std::string source;
    std::string translation;
    /// The comparable forms of the runs of whole sentences (or lines) at the translation's
    /// start and at its end, shorter than the whole; empty for a translation of one sentence.
    std::vector<std::string> edges;
};

Reading of(const std::string& source, const std::string& translation);

/// Whether `a` and `b`, different lines, got the same text of at least `minimumWords` words.
bool same(const Reading& a, const Reading& b, std::size_t minimumWords,
          SameLine sameLine = SameLine::overlapping);

/// Whether `a`, a different line from `b`, holds `b`'s whole translation as a sentence (or a
/// line) of its own at its start or its end, beside its own.
bool holds(const Reading& a, const Reading& b, SameLine sameLine = SameLine::overlapping);

} // namespace TalvoKit::RepeatedTranslation
