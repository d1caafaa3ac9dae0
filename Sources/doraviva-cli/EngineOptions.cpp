#include "doraviva-cli/EngineOptions.h"

#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/Keychain.h"

#include <CLI/CLI.hpp>
#include <cstdlib>

namespace DoravIVA {
using namespace TalvoKit;

namespace {

std::vector<std::string> providerIDs() {
    std::vector<std::string> ids;
    for (const auto& provider : Provider::all())
        ids.push_back(provider.id);
    return ids;
}

std::vector<std::string> effortNames() {
    std::vector<std::string> names;
    names.reserve(AnthropicBackend::allEfforts.size());
    for (const auto effort : AnthropicBackend::allEfforts)
        names.emplace_back(rawValue(effort));
    return names;
}

std::string keyFor(const Provider& provider) {
    const std::string variable = EngineOptions::keyVariable(provider);
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    const char* value = variable.empty() ? nullptr : std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0')
        return value;
    return provider.needsKey ? Keychain::get(provider.id) : "";
}

} // namespace

EngineOptions::EngineOptions(CLI::App& command) {
    providerOption_ =
        command.add_option("--provider", provider_, "Motor de traducción (echo: prueba sin conexión)")
            ->check(CLI::IsMember(providerIDs()));
    modelOption_ = command.add_option("--model", model_, "Modelo del motor");
    baseURLOption_ = command.add_option("--base-url", baseURL_, "Dirección del servidor del motor");
    effortOption_ =
        command.add_option("--effort", effort_, "Esfuerzo de Claude")->check(CLI::IsMember(effortNames()));
    cliModelOption_ = command.add_option("--cli-model", cliModel_, "Modelo para el programa claude");
    cliPathOption_ = command.add_option("--cli-path", cliPath_, "Ruta del programa claude");
}

bool EngineOptions::given(const CLI::Option* option) {
    return option->count() > 0;
}

std::string EngineOptions::keyVariable(const Provider& provider) {
    if (provider.id == "anthropic")
        return "ANTHROPIC_API_KEY";
    if (provider.id == "openai")
        return "OPENAI_API_KEY";
    if (provider.id == "gemini")
        return "GEMINI_API_KEY";
    if (provider.id == "meta")
        return "LLAMA_API_KEY";
    if (provider.id == "custom")
        return "OPENROUTER_API_KEY";
    return "";
}

EngineConfiguration EngineOptions::configuration(const Preferences& preferences) const {
    const Provider& provider = given(providerOption_) ? Provider::byID(provider_) : preferences.provider();
    // Anthropic's address is fixed: a key for it must never be sent anywhere else.
    if (given(baseURLOption_) && provider.flavor == Provider::Flavor::anthropic)
        throw CLI::ValidationError("--base-url", "la dirección de " + provider.name + " es fija");
    // A key written into the address would show in every message and listing that names it.
    if (given(baseURLOption_) && EngineAddress::hasUserInfo(baseURL_))
        throw CLI::ValidationError("--base-url",
                                   "la dirección no puede llevar usuario ni clave («usuario:clave@»); "
                                   "guardá la clave con «doraviva-cli key set " +
                                       provider.id + "» o pasala en su variable de entorno");
    const auto effort = given(effortOption_) ? effortFromRaw(effort_).value_or(preferences.anthropicEffort())
                                             : preferences.anthropicEffort();
    return EngineConfiguration::make(provider, keyFor(provider),
                                     given(baseURLOption_) ? baseURL_ : preferences.baseURL(provider),
                                     given(modelOption_) ? model_ : preferences.model(provider), effort,
                                     given(cliModelOption_) ? cliModel_ : preferences.cliModel(),
                                     given(cliPathOption_) ? cliPath_ : preferences.cliBinaryPath());
}

} // namespace DoravIVA
