#include "TalvoKit/Translate/Engines/EngineRequest.h"

#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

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

Http::Response send(const Http::Request& request, const std::stop_token& stop) {
    try {
        return Http::send(request, stop);
    } catch (const HttpError& error) {
        if (error.isOversizedResponse())
            throw TranslationError(
                "El servidor mandó una respuesta de más de 16 MiB; la descarté sin reintentar.", true);
        throw;
    }
}

bool isHTTPStatus(int status) {
    return status >= 100 && status <= 999;
}

} // namespace TalvoKit::EngineRequest
