#pragma once

#include <stdexcept>

namespace TalvoKit {

/// Raised where a pending operation notices that its stop token was triggered. Cancellation is
/// an outcome of its own, never a failure, so it deliberately does not derive from `Error`.
class CancellationError : public std::runtime_error {
public:
    CancellationError() : std::runtime_error("Operación cancelada.") {}
};

} // namespace TalvoKit
