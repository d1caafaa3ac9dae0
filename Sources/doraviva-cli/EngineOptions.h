#pragma once

#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"

#include <optional>
#include <string>

namespace CLI {
class App;
} // namespace CLI

namespace DoravIVA {

/// The engine flags shared by the commands that talk to an engine. Each flag given overrides
/// its stored setting for this run only. The key comes from the provider's conventional
/// environment variable when it is set, otherwise from the secret store.
class EngineOptions {
public:
    /// Adds --provider, --model, --base-url, --effort, --cli-model and --cli-path to `command`.
    explicit EngineOptions(CLI::App& command);

    /// The configuration the settings describe, with this run's flags applied. Refuses an address
    /// for Anthropic, whose endpoint is fixed.
    TalvoKit::EngineConfiguration configuration(const Preferences& preferences) const;

private:
    // None when not given, so that the stored setting stands.
    std::optional<std::string> provider_;
    std::optional<std::string> model_;
    std::optional<std::string> baseURL_;
    std::optional<std::string> effort_;
    std::optional<std::string> cliModel_;
    std::optional<std::string> cliPath_;
};

} // namespace DoravIVA
