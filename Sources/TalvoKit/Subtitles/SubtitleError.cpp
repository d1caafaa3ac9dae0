#include "TalvoKit/Subtitles/SubtitleError.h"

namespace TalvoKit {

SubtitleError::SubtitleError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}

SubtitleError SubtitleError::empty(const std::string& message) {
    return {Kind::empty, message};
}

SubtitleError SubtitleError::timingChanged(const std::string& message) {
    return {Kind::timingChanged, message};
}

} // namespace TalvoKit
