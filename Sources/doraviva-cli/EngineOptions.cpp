#include "doraviva-cli/EngineOptions.h"

#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/Keychain.h"
#include "doraviva-cli/SpanishCommandLine.h"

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
    // NOLINTNEXTLINE(concurrency-mt-unsafe): nothing in the program sets the environment
    const char* value = provider.keyVariable.empty() ? nullptr : std::getenv(provider.keyVariable.c_str());
    if (value != nullptr && *value != '\0')
        return value;
    return provider.needsKey ? Keychain::get(provider.id) : "";
}

} // namespace

EngineOptions::EngineOptions(CLI::App& command) {
    command.add_option("--provider", provider_, "Motor de traducción (echo: prueba sin conexión)")
        ->check(SpanishCommandLine::oneOf(providerIDs()));
    command.add_option("--model", model_, "Modelo del motor");
    command.add_option("--base-url", baseURL_, "Dirección del servidor del motor");
    command.add_option("--effort", effort_, "Esfuerzo de Claude")
        ->check(SpanishCommandLine::oneOf(effortNames()));
    command.add_option("--cli-model", cliModel_, "Modelo para el programa claude");
    command.add_option("--cli-path", cliPath_, "Ruta del programa claude");
}

EngineConfiguration EngineOptions::configuration(const Preferences& preferences) const {
    // Each flag given is laid over its stored setting; the rest keep what the settings say.
    const Provider& provider = provider_ ? Provider::byID(*provider_) : preferences.provider();
    // An Anthropic key goes only to Anthropic's own address, or to a gateway the run names
    // itself (a company proxy, a local router), never one a stored setting points at; and it
    // never travels in the clear off this machine.
    const bool anthropic = provider.flavor == Provider::Flavor::anthropic;
    if (baseURL_ && anthropic && !EngineAddress::isPrivateTransport(*baseURL_))
        throw CLI::ValidationError("--base-url",
                                   "la dirección de " + provider.name +
                                       " tiene que empezar con https:// (o ser de este equipo): "
                                       "la clave viaja en cada pedido");
    // A key written into the address would show in every message and listing that names it.
    if (baseURL_ && EngineAddress::hasUserInfo(*baseURL_))
        throw CLI::ValidationError("--base-url", std::string(EngineAddress::userInfoRefusal) +
                                                     "; guardá la clave con «doraviva-cli key set " +
                                                     provider.id + "» o pasala en su variable de entorno");
    const auto effort = effort_ ? effortFromRaw(*effort_).value_or(preferences.anthropicEffort())
                                : preferences.anthropicEffort();
    const std::string storedAddress = anthropic ? provider.defaultBaseURL : preferences.baseURL(provider);
    return EngineConfiguration::make(provider, keyFor(provider), baseURL_.value_or(storedAddress),
                                     model_.value_or(preferences.model(provider)), effort,
                                     cliModel_.value_or(preferences.cliModel()),
                                     cliPath_.value_or(preferences.cliBinaryPath()));
}

} // namespace DoravIVA
