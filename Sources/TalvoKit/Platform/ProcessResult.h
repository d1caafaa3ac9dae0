#pragma once

#include <cstdint>
#include <string>

namespace TalvoKit {

/// The outcome of one child process: its termination status and everything it wrote.
struct ProcessResult {
    int32_t status = 0;
    /// Standard output, decoded as UTF-8 with invalid sequences replaced by U+FFFD.
    std::string stdoutText;
    /// Standard error, decoded the same way.
    std::string stderrText;

    bool ok() const { return status == 0; }
    bool operator==(const ProcessResult&) const = default;
};

} // namespace TalvoKit
