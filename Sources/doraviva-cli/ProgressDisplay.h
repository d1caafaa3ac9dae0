#pragma once

#include "TalvoKit/Job/JobUpdate.h"

#include <cstdio>

namespace DoravIVA {

/// Shows a job's reports on standard error: a live bar redrawn in place on a terminal, one
/// plain line per report otherwise (logs, pipes).
class ProgressDisplay {
public:
    explicit ProgressDisplay(std::FILE* stream);
    void show(const TalvoKit::JobUpdate& update);
    /// Leaves the line of a live bar so that what follows starts clean.
    void finish();

private:
    std::FILE* stream_;
    bool live_;
    bool drawn_ = false;
};

} // namespace DoravIVA
