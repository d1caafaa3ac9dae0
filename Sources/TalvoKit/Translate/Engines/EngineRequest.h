#pragma once

#include "TalvoKit/Platform/Http.h"

#include <nlohmann/json.hpp>
#include <string>

/// The requests the HTTP engines send, built one way.
namespace TalvoKit::EngineRequest {

/// A JSON POST of `body`, serialized compactly, with "Content-Type: application/json" ahead of
/// the other headers. Serialization errors (text that is not UTF-8) are passed on.
Http::Request jsonPost(std::string url, Http::Headers headers, const nlohmann::json& body, double timeout);

/// A GET without body with the given headers.
Http::Request get(std::string url, Http::Headers headers, double timeout);

/// Whether curl produced a real HTTP status at all.
bool isHTTPStatus(int status);

} // namespace TalvoKit::EngineRequest
