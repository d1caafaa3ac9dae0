#include "TalvoKit/Translate/TranslationGuide.h"

#include "TalvoKit/Platform/Text.h"

namespace TalvoKit {
namespace {

/// Separates the parts of a cache text; never part of a subtitle, whose control characters
/// are removed.
constexpr char unitSeparator = '\x1F';

std::string tidyInstructions(std::string_view text) {
    return Text::trimmed(Text::unifiedLineEndings(text));
}

} // namespace

TranslationGuide::TranslationGuide(Glossary glossary, std::optional<Brief> brief,
                                   std::string_view instructions)
    : glossary_(std::move(glossary)), brief_(std::move(brief)) {
    if (brief_)
        systemAddition_ = brief_->systemSection();
    if (const std::string lines = tidyInstructions(instructions); !lines.empty())
        systemAddition_ += "\n\nINDICACIONES:\n" + lines;
}

std::string TranslationGuide::glossarySection(const std::vector<std::string_view>& texts) const {
    const auto entries = glossary_.entriesIn(texts);
    if (entries.empty())
        return {};
    std::string section = std::string(glossaryHeader) + "\n";
    for (const auto* entry : entries) {
        section += entry->original + " → " + entry->translation;
        if (!entry->note.empty())
            section += " (" + entry->note + ")";
        section += '\n';
    }
    return section;
}

std::string TranslationGuide::cacheText(const std::string& text) const {
    const auto entries = glossary_.entriesIn({text});
    if (entries.empty() && systemAddition_.empty())
        return text;
    std::string keyed = text;
    keyed += unitSeparator;
    keyed += systemAddition_;
    for (const auto* entry : entries) {
        keyed += unitSeparator;
        keyed += entry->original + "\t" + entry->translation + "\t" + entry->note;
    }
    return keyed;
}

} // namespace TalvoKit
