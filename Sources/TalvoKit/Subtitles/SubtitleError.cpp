/*
 * Builds the errors the subtitle layer throws: each named factory pairs the caller's message with
 * one fixed kind through the private constructor, so code outside the class picks a kind by name.
 */
#include "TalvoKit/Subtitles/SubtitleError.h"

namespace TalvoKit {

SubtitleError::SubtitleError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}

SubtitleError SubtitleError::empty(const std::string& message) {
    // The braced return needs the constructor to stay non-explicit.
    return {Kind::empty, message};
}

SubtitleError SubtitleError::timingChanged(const std::string& message) {
    return {Kind::timingChanged, message};
}

SubtitleError SubtitleError::unreadable(const std::string& message) {
    return {Kind::unreadable, message};
}

SubtitleError SubtitleError::wrongFormat(const std::string& message) {
    return {Kind::wrongFormat, message};
}

SubtitleError SubtitleError::malformed(const std::string& message) {
    return {Kind::malformed, message};
}

SubtitleError SubtitleError::unknownEncoding(const std::string& message) {
    return {Kind::unknownEncoding, message};
}

} // namespace TalvoKit
