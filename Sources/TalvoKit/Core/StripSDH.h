#pragma once

#include <string>
#include <string_view>

/// Removal of what subtitles for the deaf and hard of hearing add to the dialogue: sound
/// descriptions in brackets, speaker labels in capitals, lines of music notes and, on request,
/// remarks in parentheses.
namespace TalvoKit::StripSDH {

/// One subtitle text cleaned line by line; empty when nothing of the dialogue remains. A lone
/// remaining line loses its dialogue dash; two or more lines keep theirs, written "- ".
std::string text(std::string_view text, bool stripParens);

} // namespace TalvoKit::StripSDH
