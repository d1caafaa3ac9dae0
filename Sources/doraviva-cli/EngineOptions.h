#pragma once

#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"

#include <string>

namespace CLI {
class App;
class Option;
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

    /// The environment variable that may carry a provider's key, or empty when it has none.
    static std::string keyVariable(const TalvoKit::Provider& provider);

private:
    static bool given(const CLI::Option* option);

    std::string provider_;
    std::string model_;
    std::string baseURL_;
    std::string effort_;
    std::string cliModel_;
    std::string cliPath_;
    CLI::Option* providerOption_ = nullptr;
    CLI::Option* modelOption_ = nullptr;
    CLI::Option* baseURLOption_ = nullptr;
    CLI::Option* effortOption_ = nullptr;
    CLI::Option* cliModelOption_ = nullptr;
    CLI::Option* cliPathOption_ = nullptr;
};

} // namespace DoravIVA
