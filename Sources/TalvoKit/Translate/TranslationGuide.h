#pragma once

#include "TalvoKit/Translate/Brief.h"
#include "TalvoKit/Translate/Glossary.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// What a run settles beyond the rules and the register: the glossary, whose entries travel
/// only with the requests whose texts hold them, and what is added to the system text (the
/// brief's characters and synopsis, the user's instructions), the same for every request of
/// the run. An immutable value.
class TranslationGuide {
public:
    /// The header of the glossary section of a request.
    static constexpr const char* glossaryHeader = "NOMBRES Y TÉRMINOS (usalos siempre así):";

    TranslationGuide(Glossary glossary, std::optional<Brief> brief, std::string_view instructions);

    const Glossary& glossary() const { return glossary_; }
    const std::optional<Brief>& brief() const { return brief_; }

    /// What follows the fixed system text: empty when there is neither a brief with something
    /// in it nor instructions, so that the system text stays as it is.
    const std::string& systemAddition() const { return systemAddition_; }

    /// The glossary section for a request whose blocks and context are `texts`: the header, then
    /// "original → traducción" for each entry that occurs in them (with its note in
    /// parentheses), each line ending with a line feed. Empty when no entry occurs.
    std::string glossarySection(const std::vector<std::string_view>& texts) const;

    /// What the cache keys a source text by: the text itself when the guide changes nothing of
    /// its answer, otherwise the text together with the system addition and the entries that
    /// occur in it, so that changing any of them asks for that line again, and only for it.
    std::string cacheText(const std::string& text) const;

private:
    Glossary glossary_;
    std::optional<Brief> brief_;
    std::string systemAddition_;
};

} // namespace TalvoKit
