#include "TalvoKit/Core/TrimmingTrailingWhitespace.h"

#include "TalvoKit/Platform/Text.h"

namespace TalvoKit {

std::string trimmingTrailingWhitespace(std::string_view text) {
    return Text::trimmedTrailingWhitespace(text);
}

} // namespace TalvoKit
