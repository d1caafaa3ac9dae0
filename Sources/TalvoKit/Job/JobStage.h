#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace TalvoKit {

/// The stages of a job, in declaration order; SDH stripping runs between extracting and
/// checking. Each is known to the user by its Spanish label.
enum class JobStage {
    analyzing,
    extracting,
    checking,
    translating,
    rebuilding,
    stripping,
    muxing,
    /// Writing a subtitle file, the output of a subtitle source or of a sidecar job.
    writing,
    verifying,
    done
};

inline constexpr std::array<JobStage, 10> allJobStages = {
    JobStage::analyzing,  JobStage::extracting, JobStage::checking, JobStage::translating,
    JobStage::rebuilding, JobStage::stripping,  JobStage::muxing,   JobStage::writing,
    JobStage::verifying,  JobStage::done};

std::string_view label(JobStage stage);
/// The stage whose label is exactly `label`, or none.
std::optional<JobStage> jobStageFromLabel(std::string_view text);

} // namespace TalvoKit
