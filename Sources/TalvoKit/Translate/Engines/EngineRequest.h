#pragma once

#include "TalvoKit/Platform/Http.h"

#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>

/// The requests the HTTP engines send, built one way.
namespace TalvoKit::EngineRequest {

/// A JSON POST of `body`, serialized compactly, with "Content-Type: application/json" ahead of
/// the other headers. Serialization errors (text that is not UTF-8) are passed on.
Http::Request jsonPost(std::string url, Http::Headers headers, const nlohmann::json& body, double timeout);

/// A GET without body with the given headers.
Http::Request get(std::string url, Http::Headers headers, double timeout);

/// `Http::send`, with a response too large to take in turned into a fatal `TranslationError`:
/// repeating the request would only bring the same flood again.
Http::Response send(const Http::Request& request, const std::stop_token& stop);

/// Whether curl produced a real HTTP status at all.
bool isHTTPStatus(int status);

} // namespace TalvoKit::EngineRequest
