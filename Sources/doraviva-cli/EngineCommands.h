#pragma once

#include "doraviva-cli/EngineOptions.h"

#include <memory>

namespace CLI {
class App;
}

namespace DoravIVA {

/// `doraviva-cli check` runs the chosen engine's start-up check, and `doraviva-cli models` lists
/// the models its service offers; both with the stored settings and this run's engine flags.
class EngineCommands {
public:
    explicit EngineCommands(CLI::App& app);
    /// 0 on success, 1 with the engine's message otherwise.
    int run() const;

private:
    int check() const;
    int models() const;

    CLI::App* check_ = nullptr;
    CLI::App* models_ = nullptr;
    std::unique_ptr<EngineOptions> checkEngine_;
    std::unique_ptr<EngineOptions> modelsEngine_;
};

} // namespace DoravIVA
