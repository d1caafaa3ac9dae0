#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// Names and terms that must read the same in every line: each original with the one Spanish
/// form it takes (the same text twice for a name kept as it is). Originals are unique with
/// letter case folded; the first entry given for an original is the one kept. A plain value.
class Glossary {
public:
    struct Entry {
        std::string original;
        std::string translation;
        /// What the user wrote to explain the entry; travels with it.
        std::string note;
        /// Proposed by the brief rather than written by the user.
        bool proposed = false;

        bool operator==(const Entry&) const = default;
    };

    Glossary() = default;
    /// Entries whose original repeats an earlier one (letter case folded) are left out.
    explicit Glossary(std::vector<Entry> entries);

    const std::vector<Entry>& entries() const { return entries_; }
    bool empty() const { return entries_.empty(); }
    std::size_t size() const { return entries_.size(); }

    /// The entry of `original`, letter case folded.
    const Entry* find(std::string_view original) const;
    /// Adds the entry at the end unless its original is already there; whether it was added.
    bool add(Entry entry);
    /// This glossary followed by the entries of `lower` whose original it does not have.
    Glossary mergedWith(const Glossary& lower) const;

    /// The originals and the translations, in entry order: what a line may not be broken inside.
    std::vector<std::string> originals() const;
    std::vector<std::string> translations() const;

    /// The entries whose original occurs in any of `texts` as whole words, letter case folded,
    /// in entry order.
    std::vector<const Entry*> entriesIn(const std::vector<std::string_view>& texts) const;

    /// Whether `phrase` occurs in `text` as whole words, letter case folded ("Winterfell" in
    /// "winterfell's walls", not in "Winterfells"). With `plural`, a Spanish plural ending "s" or
    /// "es" right after it still counts.
    static bool occursIn(std::string_view text, std::string_view phrase, bool plural = false);

private:
    std::vector<Entry> entries_;
    /// The folded originals, one per entry, for matching without folding them again.
    std::vector<std::string> folded_;
};

} // namespace TalvoKit
