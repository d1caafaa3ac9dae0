#pragma once

#include "TalvoKit/Translate/Engines/Provider.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

/// Asking a service which models it offers, with the key and address as typed in the settings,
/// before anything is stored or any engine is built.
namespace TalvoKit::ModelDiscovery {

/// The model identifiers of the provider's service, in code-point order; an empty list, without
/// any request, for providers that have no listing. Every `TranslationError` is fatal; the
/// Anthropic and Gemini listings pass transport and JSON failures on as the platform's own
/// errors. A stop ends a pending request with `CancellationError`.
std::vector<std::string> list(const Provider& provider, const std::string& apiKey, std::string_view baseURL,
                              const std::stop_token& stop = {});

} // namespace TalvoKit::ModelDiscovery
