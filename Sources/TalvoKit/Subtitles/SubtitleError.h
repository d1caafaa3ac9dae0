#pragma once

#include "TalvoKit/Platform/Error.h"

#include <string>

namespace TalvoKit {

/// The error of the subtitle layer. `what()` is the carried Spanish message, unchanged.
class SubtitleError : public Error {
public:
    enum class Kind {
        /// A file without usable cues or events, or a text count that does not match.
        empty,
        /// A rebuilt document whose timing differs from its source.
        timingChanged,
        /// Bytes that are no text in any encoding subtitle files come in.
        unreadable,
        /// Text in another format than the one its name or the caller asked for.
        wrongFormat,
        /// A line of the file that has the shape of a timing line but cannot be read.
        malformed,
        /// Text whose encoding is not known: it cannot be told with confidence, or the one
        /// chosen is unknown or does not fit the bytes.
        unknownEncoding,
    };

    static SubtitleError empty(const std::string& message);
    static SubtitleError timingChanged(const std::string& message);
    static SubtitleError unreadable(const std::string& message);
    static SubtitleError wrongFormat(const std::string& message);
    static SubtitleError malformed(const std::string& message);
    static SubtitleError unknownEncoding(const std::string& message);

    Kind kind() const { return kind_; }
    std::string message() const { return what(); }

private:
    SubtitleError(Kind kind, const std::string& message);

    Kind kind_;
};

} // namespace TalvoKit
