/*
 * Keeps an ordered list of terms and looks for them in text as whole words. `entries_` and
 * `folded_` run in parallel, index for index, and `add` is the one place that extends them. Lookup
 * compares folded originals, while the searches in text share `occursFolded`, which works on UTF-8
 * bytes and checks the code points on both sides of a match. Entry pointers handed out look into
 * `entries_`, so adding an entry may invalidate them.
 */
#include "TalvoKit/Translate/Glossary.h"

#include "TalvoKit/Platform/Text.h"

#include <algorithm>
#include <cctype>

namespace TalvoKit {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, which is what the mask tests.
bool isContinuationByte(char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U;
}

/// Whether the code point is a letter, a mark or a digit: what a word is made of.
bool isWordCharacter(std::string_view codePoint) {
    if (codePoint.size() == 1)
        return std::isalnum(static_cast<unsigned char>(codePoint[0])) != 0;
    return Text::containsLetterOrMark(codePoint);
}

/// The code point that ends just before `at`, or empty at the start.
std::string_view codePointBefore(std::string_view text, std::size_t at) {
    std::size_t begin = at;
    // Steps back before testing, so the loop ends on the lead byte. With "é" (C3 A9) and `at` 2,
    // it passes A9, stops at C3 and returns both bytes.
    while (begin > 0 && isContinuationByte(text[--begin]))
        ;
    return text.substr(begin, at - begin);
}

/// The code point that starts at `at`, or empty at the end.
std::string_view codePointAt(std::string_view text, std::size_t at) {
    if (at >= text.size())
        return {};
    std::size_t end = at + 1;
    while (end < text.size() && isContinuationByte(text[end]))
        ++end;
    return text.substr(at, end - at);
}

/// Whether `phrase` (already folded, not empty) occurs in `folded` as whole words.
bool occursFolded(std::string_view folded, std::string_view phrase, bool plural) {
    // After a rejected match the search resumes one byte further on, so a later or overlapping
    // occurrence can still count.
    for (auto at = folded.find(phrase); at != std::string_view::npos; at = folded.find(phrase, at + 1)) {
        const auto before = codePointBefore(folded, at);
        if (!before.empty() && isWordCharacter(before))
            continue;
        std::size_t end = at + phrase.size();
        // Finding "rey" in "dos reyes." gives `at` 4 and `end` 7; "es" follows and the next
        // character is a full stop, so it counts. `end` never passes the end of the text, so
        // `substr` cannot throw.
        if (plural) {
            if (folded.substr(end, 2) == "es" && !isWordCharacter(codePointAt(folded, end + 2)))
                return true;
            if (folded.substr(end, 1) == "s" && !isWordCharacter(codePointAt(folded, end + 1)))
                return true;
        }
        if (const auto after = codePointAt(folded, end); after.empty() || !isWordCharacter(after))
            return true;
    }
    return false;
}

} // namespace

// Going through `add` applies the duplicate rule and fills `folded_` along with the entries.
Glossary::Glossary(std::vector<Entry> entries) {
    entries_.reserve(entries.size());
    for (auto& entry : entries)
        add(std::move(entry));
}

// Returns null when there is no such entry. Blanks around `original` are ignored, as they are in
// the stored folded forms.
const Glossary::Entry* Glossary::find(std::string_view original) const {
    const std::string folded = Text::lowercased(Text::trimmed(original));
    const auto found = std::find(folded_.begin(), folded_.end(), folded);
    return found == folded_.end() ? nullptr : &entries_[static_cast<std::size_t>(found - folded_.begin())];
}

bool Glossary::add(Entry entry) {
    // Refusing blank originals also upholds the rule in `occursFolded` that a phrase is never
    // empty.
    if (Text::trimmed(entry.original).empty() || find(entry.original) != nullptr)
        return false;
    // The folded form is trimmed, but the entry itself is stored as given.
    folded_.push_back(Text::lowercased(Text::trimmed(entry.original)));
    entries_.push_back(std::move(entry));
    return true;
}

Glossary Glossary::mergedWith(const Glossary& lower) const {
    Glossary merged = *this;
    for (const auto& entry : lower.entries_)
        merged.add(entry);
    return merged;
}

std::vector<std::string> Glossary::originals() const {
    std::vector<std::string> found;
    found.reserve(entries_.size());
    for (const auto& entry : entries_)
        found.push_back(entry.original);
    return found;
}

std::vector<std::string> Glossary::translations() const {
    std::vector<std::string> found;
    found.reserve(entries_.size());
    for (const auto& entry : entries_)
        found.push_back(entry.translation);
    return found;
}

std::vector<const Glossary::Entry*> Glossary::entriesIn(const std::vector<std::string_view>& texts) const {
    std::vector<const Entry*> found;
    if (entries_.empty())
        return found;
    // One folded copy of all the texts, a line feed apart (never part of a word), serves
    // every entry.
    std::string all;
    for (const auto text : texts) {
        all += text;
        all += '\n';
    }
    const std::string folded = Text::lowercased(all);
    // `folded_[i]` belongs to `entries_[i]`. Plural endings do not count here, so an original
    // "rey" is not found in "reyes".
    for (std::size_t i = 0; i < entries_.size(); ++i)
        if (occursFolded(folded, folded_[i], false))
            found.push_back(&entries_[i]);
    return found;
}

bool Glossary::occursIn(std::string_view text, std::string_view phrase, bool plural) {
    const std::string foldedPhrase = Text::lowercased(Text::trimmed(phrase));
    // A blank phrase never occurs; the test comes first because `occursFolded` needs a phrase with
    // content.
    return !foldedPhrase.empty() && occursFolded(Text::lowercased(text), foldedPhrase, plural);
}

} // namespace TalvoKit
