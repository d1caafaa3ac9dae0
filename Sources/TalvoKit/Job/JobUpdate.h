#pragma once

#include "TalvoKit/Job/JobStage.h"

#include <optional>
#include <string>

namespace TalvoKit {

/// One progress report of a running job.
struct JobUpdate {
    JobStage stage = JobStage::analyzing;
    /// May be empty.
    std::string detail;
    /// From 0 to 1; none means indeterminate.
    std::optional<double> progress;

    bool operator==(const JobUpdate&) const = default;
};

} // namespace TalvoKit
