#pragma once

#include "TalvoKit/Translate/Glossary.h"
#include "TalvoKit/Translate/Translator.h"

#include <cstddef>
#include <stop_token>
#include <string>
#include <vector>

/// The pass after a translation that keeps the glossary's promise, or says where it is broken:
/// every line whose source holds an entry's original but whose translation lacks the entry's
/// translation is asked once more, with the entry in its request; a line that still lacks it
/// keeps its first translation and is named in a warning.
namespace TalvoKit::GlossaryCheck {

/// The entries whose original occurs in `source` but whose translation does not occur in
/// `translation` (whole words, letter case folded, a Spanish plural allowed).
std::vector<const Glossary::Entry*> missingEntries(const Glossary& glossary, const std::string& source,
                                                   const std::string& translation);

/// The positions of `texts` whose translations lack an entry, ascending.
std::vector<std::size_t> linesToAskAgain(const Glossary& glossary, const std::vector<std::string>& texts,
                                         const std::vector<std::string>& translations);

/// Asks `translator`'s engine again for every line `linesToAskAgain` finds, in batches of its
/// size and at most its concurrency at once, and keeps an answer only when it uses every entry
/// and keeps every formatting code of its source; kept answers replace the translation in
/// `translations` and in the translator's cache; the usage of every answer is added to
/// `tokens`. Returns the warnings «La línea N no usa «T» para «O».», one per line and entry
/// still missing, in line order. A request that fails only leaves its lines as they were; a
/// stop fails with `CancellationError`. Needs the translator's guide.
std::vector<std::string> apply(const Translator& translator, const std::vector<std::string>& texts,
                               std::vector<std::string>& translations, TokenUsage& tokens,
                               const std::stop_token& stop);

} // namespace TalvoKit::GlossaryCheck
