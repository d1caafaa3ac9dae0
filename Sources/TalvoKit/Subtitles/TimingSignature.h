#pragma once

#include <string>
#include <vector>

namespace TalvoKit {

/// The parts of one cue or event that must come out of a translation unchanged. Two signatures
/// are equal when their field lists are equal.
struct TimingSignature {
    std::vector<std::string> fields;

    bool operator==(const TimingSignature&) const = default;
};

} // namespace TalvoKit
