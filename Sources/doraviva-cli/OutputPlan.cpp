#include "doraviva-cli/OutputPlan.h"

#include "TalvoKit/Platform/SameFile.h"

namespace DoravIVA {
namespace fs = std::filesystem;
using TalvoKit::SameFile::wouldReplace;

namespace {

std::string quoted(const fs::path& path) {
    return "«" + path.string() + "»";
}

/// Why videos a and b (a first), which may write `outputA` and `outputB`, cannot run in one
/// batch, or none when they can.
std::optional<std::string> collision(const fs::path& a, const OutputPlan::Outputs& outputsA,
                                     const fs::path& b, const OutputPlan::Outputs& outputsB) {
    const std::string neither = " No se tradujo ninguno de los dos.";
    for (const auto& outputA : outputsA)
        for (const auto& outputB : outputsB)
            if (wouldReplace(outputA, outputB) || wouldReplace(outputB, outputA))
                return quoted(a) + " y " + quoted(b) + " escribirían el mismo archivo " + quoted(outputA) +
                       "." + neither;
    for (const auto& outputA : outputsA)
        if (wouldReplace(outputA, b))
            return "La salida de " + quoted(a) + " sería " + quoted(b) + ", otro de los videos pedidos." +
                   neither;
    for (const auto& outputB : outputsB)
        if (wouldReplace(outputB, a))
            return "La salida de " + quoted(b) + " sería " + quoted(a) + ", otro de los videos pedidos." +
                   neither;
    return std::nullopt;
}

} // namespace

OutputPlan::OutputPlan(const std::vector<fs::path>& videos,
                       const std::function<Outputs(const fs::path&)>& outputsOf)
    : refusals_(videos.size()) {
    std::vector<Outputs> outputs;
    outputs.reserve(videos.size());
    for (const auto& video : videos)
        outputs.push_back(outputsOf(video));
    for (std::size_t i = 0; i < videos.size(); ++i)
        for (std::size_t j = i + 1; j < videos.size(); ++j) {
            auto message = collision(videos[i], outputs[i], videos[j], outputs[j]);
            if (!message)
                continue;
            for (const std::size_t video : {i, j})
                if (!refusals_[video])
                    refusals_[video] = *message;
            messages_.push_back(std::move(*message));
        }
}

} // namespace DoravIVA
