#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace DoravIVA {

/// The outputs of one `translate` run, worked out before any job starts, so that a batch cannot
/// destroy its own files: two videos that would write one output, and a video whose output is
/// another video of the batch, are both refused, with one message naming the pair. The rest of
/// the batch runs. Each video may have several names it could write (a sidecar's format is
/// known only from its probe), and every one counts. Outputs are compared as the file system
/// sees them (`SameFile`), links and case-folding folders included.
class OutputPlan {
public:
    using Outputs = std::vector<std::filesystem::path>;
    OutputPlan(const std::vector<std::filesystem::path>& videos,
               const std::function<Outputs(const std::filesystem::path&)>& outputsOf);

    /// The message that refuses video number `video`, or none when it may run.
    const std::optional<std::string>& refusal(std::size_t video) const { return refusals_.at(video); }
    /// One message per colliding pair, in the order of the videos.
    const std::vector<std::string>& messages() const { return messages_; }

private:
    std::vector<std::optional<std::string>> refusals_;
    std::vector<std::string> messages_;
};

} // namespace DoravIVA
