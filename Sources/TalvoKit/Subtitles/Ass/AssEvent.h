#pragma once

#include "TalvoKit/Subtitles/Ass/AssFields.h"

#include <cstddef>
#include <string>

namespace TalvoKit {

/// One parsed Dialogue or Comment line of an ASS/SSA file. Events are reference objects
/// (`std::shared_ptr`) that a document and the documents derived from it may share.
struct AssEvent {
    AssEvent(std::size_t lineNumber, std::string kind, AssFields fields, std::size_t textIndex)
        : lineNumber(lineNumber), kind(std::move(kind)), fields(std::move(fields)), textIndex(textIndex) {}

    /// 0-based index of the event's line among all the lines of its document, events included.
    std::size_t lineNumber;
    /// The key before the first colon, trimmed, in the case it was written ("Dialogue",
    /// "Comment", "DIALOGUE" …).
    const std::string kind;
    /// The comma-separated values after the colon, as many as the governing format has
    /// columns; all but the text trimmed, the text verbatim.
    AssFields fields;
    /// The position of the text column within `fields`.
    const std::size_t textIndex;
    /// The positions of the start and end times within `fields`, as the governing format puts
    /// them.
    std::size_t startIndex = 1;
    std::size_t endIndex = 2;
};

} // namespace TalvoKit
