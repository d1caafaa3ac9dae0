#include "TalvoKit/Translate/Engines/EngineConfiguration.h"

#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Translate/Engines/ClaudeCLIBackend.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

namespace TalvoKit {

EngineConfiguration EngineConfiguration::make(Provider provider, std::string apiKey, std::string baseURL,
                                              std::string model, AnthropicBackend::Effort effort,
                                              std::string cliModel, std::string cliBinaryPath) {
    std::string address = baseURL.empty() ? provider.defaultBaseURL : std::move(baseURL);
    return {std::move(provider), std::move(apiKey),       std::move(address), std::move(model), effort,
            std::move(cliModel), std::move(cliBinaryPath)};
}

std::optional<std::string> EngineConfiguration::missingRequirement() const {
    if (provider.needsKey && apiKey.empty())
        return "Falta la API key de " + provider.name + ". Cargala en Ajustes" +
               (provider.keySource.empty() ? "." : "; la sacás de " + provider.keySource + ".");
    const bool needsModel =
        provider.flavor == Provider::Flavor::openAICompatible || provider.flavor == Provider::Flavor::gemini;
    if (needsModel && model.empty())
        return "Elegí un modelo en Ajustes: apretá «Buscar» para ver los que ofrece " + provider.name + ".";
    return std::nullopt;
}

std::string EngineConfiguration::summary() const {
    switch (provider.flavor) {
    case Provider::Flavor::claudeCLI:
        return "Motor: Claude Code (" + cliModel + ")";
    case Provider::Flavor::echo:
        return "Modo prueba: no se traduce nada";
    case Provider::Flavor::anthropic:
    case Provider::Flavor::openAICompatible:
    case Provider::Flavor::gemini:
        break;
    }
    return "Motor: " + provider.name + (model.empty() ? " · sin modelo elegido" : " · " + model);
}

std::shared_ptr<const TranslationBackend> EngineConfiguration::makeBackend() const {
    if (const auto missing = missingRequirement())
        throw TranslationError(*missing, true);
    switch (provider.flavor) {
    case Provider::Flavor::anthropic:
        return std::make_shared<AnthropicBackend>(
            apiKey, model.empty() ? std::string(AnthropicBackend::defaultModel) : model, effort, 16000, 300,
            baseURL.empty() ? AnthropicBackend::defaultBaseURL : std::string_view(baseURL));
    case Provider::Flavor::openAICompatible:
        return std::make_shared<OpenAICompatibleBackend>(baseURL, model, apiKey, provider.name, 0.3, 600);
    case Provider::Flavor::gemini:
        return std::make_shared<GeminiBackend>(apiKey, model, baseURL, 0.3, 16000, 300);
    case Provider::Flavor::claudeCLI: {
        const auto binary = ClaudeCLIBackend::locate(cliBinaryPath);
        if (!binary)
            throw TranslationError(PlatformWords::claudeNotFound(), true);
        return std::make_shared<ClaudeCLIBackend>(*binary, cliModel, 300);
    }
    case Provider::Flavor::echo:
        break;
    }
    return std::make_shared<EchoBackend>();
}

} // namespace TalvoKit
