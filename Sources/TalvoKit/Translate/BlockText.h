#pragma once

#include <string>
#include <string_view>

/// What of an answered block may enter a cue: the translation of its source line and nothing
/// else a model tends to add around it.
namespace TalvoKit::BlockText {

/// `block` without what its `source` line cannot account for: code-fence lines ("```"), every
/// paragraph (text after a blank line) beyond the number the source has — a model's chatter
/// after the last block, or a cue it made up — and, where the source holds no HTML entity, the
/// entities a model escaped the text with ("&lt;i&gt;", "&#39;"), decoded. Trailing white space
/// goes too.
std::string cleaned(std::string_view source, std::string_view block);

} // namespace TalvoKit::BlockText
