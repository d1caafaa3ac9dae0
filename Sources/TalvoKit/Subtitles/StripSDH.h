#pragma once

#include "TalvoKit/Subtitles/SubtitleDocument.h"

#include <memory>
#include <string>
#include <string_view>

/// Removal of what subtitles for the deaf and hard of hearing add to the dialogue: sound
/// descriptions in brackets, speaker labels in capitals, lines of music notes and, on request,
/// remarks in parentheses.
namespace TalvoKit::StripSDH {

/// One subtitle text cleaned line by line; empty when nothing of the dialogue remains. A lone
/// remaining line loses its dialogue dash; two or more lines keep theirs, written "- ".
std::string text(std::string_view text, bool stripParens);

struct Result {
    std::unique_ptr<SubtitleDocument> document;
    /// Cues or dialogue events dropped because nothing of them remained.
    int removed = 0;
};

/// A SubRip or ASS/SSA document with every text cleaned and emptied subtitles dropped; kept
/// SubRip cues are renumbered, timings stay untouched. An ASS document's events are rewritten in
/// place and shared with the result, so the input must not be used afterwards. Throws
/// `SubtitleError::empty` for another kind of document or when nothing would remain.
Result apply(SubtitleDocument& document, bool stripParens);

/// Succeeds when every timing of `stripped` existed in `full`, keyed by start and end (SubRip)
/// or layer and start (ASS); throws `SubtitleError::timingChanged` at the first invented one.
void verifySubset(const SubtitleDocument& full, const SubtitleDocument& stripped);

} // namespace TalvoKit::StripSDH
