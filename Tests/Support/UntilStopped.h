#pragma once

#include <stop_token>

namespace TalvoKit::Testing {

/// Blocks like a request a server never answers, until `stop` is requested, then ends the way
/// the product's own waits end: with `CancellationError`.
[[noreturn]] void blockUntilStopped(const std::stop_token& stop);

} // namespace TalvoKit::Testing
