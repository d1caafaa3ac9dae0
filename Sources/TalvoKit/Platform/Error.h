#pragma once

#include <stdexcept>
#include <string>

namespace TalvoKit {

/// Base of every error of the product: `what()` is the complete Spanish message that the user
/// interface shows unchanged.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace TalvoKit
