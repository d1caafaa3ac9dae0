#include "TalvoKit/Translate/Engines/EngineRequest.h"

namespace TalvoKit::EngineRequest {

Http::Request jsonPost(std::string url, Http::Headers headers, const nlohmann::json& body, double timeout) {
    headers.insert(headers.begin(), {"Content-Type", "application/json"});
    return {.method = "POST",
            .url = std::move(url),
            .headers = std::move(headers),
            .body = body.dump(),
            .timeout = std::chrono::duration<double>(timeout)};
}

Http::Request get(std::string url, Http::Headers headers, double timeout) {
    return {.method = "GET",
            .url = std::move(url),
            .headers = std::move(headers),
            .body = {},
            .timeout = std::chrono::duration<double>(timeout)};
}

bool isHTTPStatus(int status) {
    return status >= 100 && status <= 999;
}

} // namespace TalvoKit::EngineRequest
