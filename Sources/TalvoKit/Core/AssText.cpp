#include "TalvoKit/Core/AssText.h"

namespace TalvoKit::AssText {

std::string placeholder(std::size_t n) {
    return "⟪" + std::to_string(n) + "⟫";
}

} // namespace TalvoKit::AssText
