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
    verifying,
    done
};

inline constexpr std::array<JobStage, 9> allJobStages = {
    JobStage::analyzing,   JobStage::extracting, JobStage::checking,
    JobStage::translating, JobStage::rebuilding, JobStage::stripping,
    JobStage::muxing,      JobStage::verifying,  JobStage::done};

std::string_view label(JobStage stage);
/// The stage whose label is exactly `label`, or none.
std::optional<JobStage> jobStageFromLabel(std::string_view text);

} // namespace TalvoKit
