#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// How much text one cue may show: at most `maxLines` lines of at most `maxLineLength`
/// characters each, counted as a viewer sees them (without tags, ASS codes or placeholders).
struct LineLimits {
    int maxLineLength = 42;
    int maxLines = 2;

    bool operator==(const LineLimits&) const = default;
};

/// Breaks the lines of a translated cue again when they do not fit the limits, the way Spanish
/// subtitles are set: balanced lines, the lower one longer when they differ, a break after
/// punctuation where one is near, never after an article, a preposition or a conjunction (unless
/// no other break keeps the lines within the width), never inside a tag, a placeholder or one of
/// the protected phrases (names of a glossary). A cue of
/// two speakers, each line opened by a dash, stays one dash line per speaker. Only line breaks
/// change: the words, tags and placeholders come out as they went in, in the same order.
/// An immutable value, safe to share between threads.
class LineBreaker {
public:
    /// Limits below 1 are raised to 1. `protectedPhrases` are never split across two lines.
    explicit LineBreaker(LineLimits limits, std::vector<std::string> protectedPhrases = {});

    const LineLimits& limits() const { return limits_; }

    /// Whether every line of `text` ("\n" between lines) fits the limits.
    bool fits(std::string_view text) const;
    /// `text` unchanged when it fits; otherwise its lines joined and broken again at the best
    /// points. A text that cannot fit in any way is balanced over `maxLines` lines; a dash cue
    /// whose speakers do not fit one line each is left as it is.
    std::string rebreak(const std::string& text) const;

    /// The characters of one line a viewer sees: grapheme clusters outside "<…>" tags, "{…}" ASS
    /// codes and "⟪n⟫" placeholders.
    static std::size_t visibleLength(std::string_view line);

private:
    struct Word {
        std::size_t length; // visible characters
        double breakAfter;  // the cost of ending a line after this word
    };

    /// The words of a text (as views into it) with what a break after each costs.
    std::vector<Word> wordsOf(const std::vector<std::string_view>& pieces) const;
    /// The breaks of `words` into `lines` lines with the least cost, the indices of the words
    /// that end each line but the last; none when no break is possible (`withinWidth`: none
    /// that keeps every line within the width).
    std::vector<std::size_t> bestBreaks(const std::vector<Word>& words, std::size_t lines,
                                        bool withinWidth) const;
    std::string rebreakDialogue(const std::vector<std::string>& lines) const;

    LineLimits limits_;
    std::vector<std::string> protectedPhrases_;
};

} // namespace TalvoKit
