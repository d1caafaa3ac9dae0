#pragma once

#include <string>
#include <string_view>
#include <vector>

/// What of an answered block may enter a cue: the translation of its source line and nothing
/// else a model tends to add around it.
namespace TalvoKit::BlockText {

/// `block` without what its `source` line cannot account for: code-fence lines ("```"), every
/// paragraph (text after a blank line) beyond the number the source has — a model's chatter
/// after the last block, or a cue it made up — label lines ("Traducción:") and a label opening
/// the block ("Traducción: …") where the source has none, and, where the source holds no HTML
/// entity, the entities a model escaped the text with ("&lt;i&gt;", "&#39;"), decoded. For the
/// `last` block of an answer, the lines beyond the source's own that open a word to the user
/// ("Espero que te sirva.") go too. Trailing white space goes too. The lines taken out that a
/// reader could miss (labels and words to the user) are added to `dropped` when given.
std::string cleaned(std::string_view source, std::string_view block, bool last = false,
                    std::vector<std::string>* dropped = nullptr);

} // namespace TalvoKit::BlockText
