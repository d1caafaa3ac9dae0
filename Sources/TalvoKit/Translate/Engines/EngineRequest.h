#pragma once

#include "TalvoKit/Platform/Http.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <chrono>
#include <nlohmann/json.hpp>
#include <stop_token>
#include <string>
#include <string_view>

/// The requests the HTTP engines send, built one way.
namespace TalvoKit::EngineRequest {

/// A JSON POST of `body`, serialized compactly, with "Content-Type: application/json" ahead of
/// the other headers, ended at `timeout` seconds or when its answer stalls (`stallWindowFor`).
/// Serialization errors (text that is not UTF-8) are passed on.
Http::Request jsonPost(std::string url, Http::Headers headers, const nlohmann::json& body, double timeout);

/// The window over which an answer that began must keep coming, for a request of `timeout`
/// seconds: 30 seconds, or a quarter of a shorter timeout. A model may think for minutes before
/// the first byte, but once its answer is on the way, the whole of it follows within moments.
std::chrono::duration<double> stallWindowFor(double timeout);

/// A GET without body with the given headers.
Http::Request get(std::string url, Http::Headers headers, double timeout);

/// `Http::send`, with a response too large to take in turned into a fatal `TranslationError`:
/// repeating the request would only bring the same flood again.
Http::Response send(const Http::Request& request, const std::stop_token& stop);

/// Whether curl produced a real HTTP status at all.
bool isHTTPStatus(int status);

/// A success body that is no JSON at all (a proxy's page, a cut-off text) fails, retryably, with a
/// `TranslationError` that quotes its start in Spanish, `apiKey` masked.
void requireJson(std::string_view body, const std::string& apiKey);

/// The error of an answer the model declined to give: its own words quoted, when it said any.
TranslationError refusal(std::string_view words);

/// Some services, and the proxies in front of them, answer a failure with status 200 and an
/// "error" object: throws its message, the server's own word on what happened, as a retryable
/// `TranslationError` with `apiKey` masked. Any other body passes.
void failOnErrorObject(std::string_view body, const std::string& apiKey);

} // namespace TalvoKit::EngineRequest
