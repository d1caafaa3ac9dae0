#pragma once

#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <memory>
#include <optional>
#include <string>

namespace TalvoKit {

/// The user's engine settings: which service, its key and address, and the model choices. It
/// tells what is still missing, describes itself in one line and builds the engine.
struct EngineConfiguration {
    Provider provider = Provider::claude();
    /// Read from the key storage for this provider; may be empty.
    std::string apiKey;
    std::string baseURL;
    std::string model;
    AnthropicBackend::Effort effort = AnthropicBackend::Effort::high;
    /// The model name handed to the `claude` program.
    std::string cliModel;
    /// The `claude` program the user chose; may be empty.
    std::string cliBinaryPath;

    /// An empty `baseURL` stores the provider's default address instead; nothing else is changed.
    static EngineConfiguration make(Provider provider, std::string apiKey, std::string baseURL,
                                    std::string model, AnthropicBackend::Effort effort, std::string cliModel,
                                    std::string cliBinaryPath);

    /// What the user must still set, in Spanish, or none.
    std::optional<std::string> missingRequirement() const;
    bool isReady() const { return !missingRequirement(); }
    /// One line naming the engine, for the job panel.
    std::string summary() const;
    /// The engine these settings describe. Fails with a fatal `TranslationError` when something
    /// is missing or the `claude` program cannot be found.
    std::shared_ptr<const TranslationBackend> makeBackend() const;

    bool operator==(const EngineConfiguration&) const = default;
};

} // namespace TalvoKit
