#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// What a translation is expected to keep of its source, gathered once per text: its length,
/// and the anchors that survive translation (digits, placeholders and tags, names left as they
/// are, question and exclamation marks, quotation marks, leading dialogue dashes, line counts).
/// `matchCost` weighs how well a block's clues fit a line's, in nats: the smaller, the likelier
/// the block translates the line.
struct TranslationClues {
    /// Characters, combining marks and invisible ones not counted.
    double length = 0;
    /// Runs of ASCII digits, sorted.
    std::vector<std::string> digits;
    /// Placeholders and tags, lower case, sorted.
    std::vector<std::string> marks;
    /// Lines that start with a dialogue dash.
    int dashes = 0;
    /// Lines that hold anything but blanks.
    int lines = 0;
    bool question = false;
    bool exclamation = false;
    bool quotes = false;
    /// Words written with a capital inside a sentence, most likely names, which stay as they
    /// are; as hashes of their bytes.
    std::vector<std::uint64_t> names;
    /// Hashes of every word, sorted.
    std::vector<std::uint64_t> words;
    /// A hash of the text without surrounding white space; 0 for a blank text.
    std::uint64_t plain = 0;
    /// The text without surrounding white space, as it was given (clues of a text are read
    /// while the text lives); empty for merged clues.
    std::string_view text;

    static TranslationClues of(std::string_view text);
    /// The clues of two texts read as one, `a` first.
    static TranslationClues merged(const TranslationClues& a, const TranslationClues& b);

    /// Gale and Church: how unlikely a translation of `translation` characters is for a source
    /// of `source`.
    static double lengthCost(double source, double translation);
    /// How many standard deviations of the length model a translation of `translation`
    /// characters lies above the length expected for a source of `source`.
    static double lengthDeviation(double source, double translation);
    /// The length cost plus the evidence of the anchors: negative where the block agrees with
    /// the line, positive where it contradicts it.
    static double matchCost(const TranslationClues& source, const TranslationClues& translation);
};

} // namespace TalvoKit
