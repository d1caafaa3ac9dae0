#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace CLI {
class App;
}

namespace DoravIVA {

class InterruptWatcher;

/// `doraviva-cli tracks VIDEO…`: the subtitle tracks of each file, whether it already has
/// Spanish subtitles, and which track the automatic choice would translate.
class TracksCommand {
public:
    explicit TracksCommand(CLI::App& app);
    /// Probes every file, even after one fails; 0 when all were probed, 1 otherwise.
    int run(InterruptWatcher& interrupts, const std::stop_token& stop) const;

private:
    std::vector<std::filesystem::path> videos_;
    bool json_ = false;
    std::optional<std::string> encoding_;
};

} // namespace DoravIVA
