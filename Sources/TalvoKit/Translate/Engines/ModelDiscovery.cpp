/*
 * Chooses the listing that fits a provider's flavor and returns the model identifiers it finds.
 * list wraps the whole choice in guarded together with the key, and listFor then hands over to the
 * engine class or, for Anthropic, to the request made here. No engine object is built; key and
 * address come straight from the arguments.
 */
#include "TalvoKit/Translate/Engines/ModelDiscovery.h"

#include "TalvoKit/Platform/Http.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/EngineRequest.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/SecretMasking.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <nlohmann/json.hpp>

namespace TalvoKit::ModelDiscovery {
namespace {

using namespace EngineAddress;
using namespace SecretMasking;
using namespace EngineRequest;

std::vector<std::string> anthropicModels(const std::string& apiKey, std::string_view baseURL,
                                         const std::stop_token& stop) {
    // The key is checked before the address, so with both unusable the user hears about the key
    // first.
    if (apiKey.empty())
        throw TranslationError("Cargá primero la API key de Anthropic.", true);
    const std::string url = trimmedBaseURL(baseURL) + "/models?limit=100";
    if (!isValidURL(url))
        throw TranslationError("La dirección de Anthropic no es válida.", true);

    const Http::Response response =
        EngineRequest::send(get(url, {{"x-api-key", apiKey}, {"anthropic-version", "2023-06-01"}}, 20), stop);
    if (response.status != 200) {
        // A value that is no HTTP status is shown as 0, so the message never carries a meaningless
        // number.
        const int status = isHTTPStatus(response.status) ? response.status : 0;
        throw TranslationError("Anthropic no devolvió los modelos (" + std::to_string(status) +
                                   "): " + detail(response.body, 200, apiKey),
                               true);
    }
    return AnthropicBackend::modelsFrom(response.body);
}

std::vector<std::string> listFor(const Provider& provider, const std::string& apiKey,
                                 std::string_view baseURL, const std::stop_token& stop) {
    switch (provider.flavor) {
    case Provider::Flavor::anthropic:
        return anthropicModels(apiKey, baseURL, stop);
    // An empty key is passed on here: that listing then simply sends no authorization header.
    case Provider::Flavor::openAICompatible:
        return OpenAICompatibleBackend::listModels(baseURL, apiKey, stop);
    case Provider::Flavor::gemini:
        return GeminiBackend::listModels(apiKey, baseURL, stop);
    // These two flavors have no listing, and the empty result is not an error.
    case Provider::Flavor::claudeCLI:
    case Provider::Flavor::echo:
        return {};
    }
    // Reached only if the flavor holds a value outside the cases above.
    return {};
}

} // namespace

std::vector<std::string> list(const Provider& provider, const std::string& apiKey, std::string_view baseURL,
                              const std::stop_token& stop) {
    return guarded(apiKey, [&] { return listFor(provider, apiKey, baseURL, stop); });
}

} // namespace TalvoKit::ModelDiscovery
