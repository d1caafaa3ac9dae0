#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// One entry of the fixed catalog of translation services: everything the user interface needs
/// to present it and everything the engine configuration needs to build its engine.
struct Provider {
    /// Which engine a provider uses; several services share the OpenAI-compatible one.
    enum class Flavor { anthropic, openAICompatible, gemini, claudeCLI, echo };

    /// An address the settings offer to fill the address field.
    struct Preset {
        std::string id;
        std::string name;
        std::string baseURL;
        std::string hint;
        bool operator==(const Preset&) const = default;
    };

    /// Stable key: stored in the preferences and used as the key-storage account.
    std::string id;
    /// Display name; also the label of an OpenAI-compatible engine.
    std::string name;
    Flavor flavor = Flavor::anthropic;
    /// Used when the configuration's address is empty; empty for engines without one.
    std::string defaultBaseURL;
    bool needsKey = false;
    /// Where the user obtains a key; empty when there is none to obtain.
    std::string keySource;
    /// The conventional environment variable that may carry the key for a run of the command
    /// line; empty when the provider has none.
    std::string keyVariable;
    std::string note;
    /// An SF Symbols name; the desktop maps it to a theme icon.
    std::string symbol;
    bool editableBaseURL = false;

    bool usesKeychain() const { return needsKey; }
    std::vector<Preset> presets() const;

    static const Provider& claude();
    static const Provider& openAI();
    static const Provider& gemini();
    static const Provider& metaLlama();
    static const Provider& local();
    static const Provider& custom();
    static const Provider& claudeCLI();
    static const Provider& echo();

    /// The eight providers in catalog order.
    static const std::array<Provider, 8>& all();
    /// The provider with exactly this id; `claude` when there is none.
    static const Provider& byID(std::string_view id);

    bool operator==(const Provider&) const = default;
};

std::string_view rawValue(Provider::Flavor flavor);
std::optional<Provider::Flavor> flavorFromRaw(std::string_view raw);

} // namespace TalvoKit
