#pragma once

#include <string>
#include <string_view>

namespace TalvoKit {

/// The text without its trailing Unicode White_Space (spaces, tabs, line breaks, no-break
/// spaces and the like); leading white space stays, and an all-white text becomes empty.
std::string trimmingTrailingWhitespace(std::string_view text);

} // namespace TalvoKit
