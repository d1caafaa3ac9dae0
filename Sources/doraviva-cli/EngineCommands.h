#pragma once

#include "doraviva-cli/EngineOptions.h"

#include <memory>
#include <stop_token>

namespace CLI {
class App;
}

namespace DoravIVA {

class InterruptWatcher;

/// `doraviva-cli check` runs the chosen engine's start-up check, and `doraviva-cli models` lists
/// the models its service offers; both with the stored settings and this run's engine flags.
class EngineCommands {
public:
    explicit EngineCommands(CLI::App& app);
    /// 0 on success, 1 with the engine's message otherwise.
    int run(InterruptWatcher& interrupts, const std::stop_token& stop) const;

private:
    int check(InterruptWatcher& interrupts, const std::stop_token& stop) const;
    int models(InterruptWatcher& interrupts, const std::stop_token& stop) const;

    CLI::App* check_ = nullptr;
    CLI::App* models_ = nullptr;
    std::unique_ptr<EngineOptions> checkEngine_;
    std::unique_ptr<EngineOptions> modelsEngine_;
};

} // namespace DoravIVA
