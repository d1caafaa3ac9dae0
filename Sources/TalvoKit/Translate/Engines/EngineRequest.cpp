#include "TalvoKit/Translate/Engines/EngineRequest.h"

#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/SecretMasking.h"
#include "TalvoKit/Translate/Engines/StrictJson.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <algorithm>
#include <optional>

namespace TalvoKit::EngineRequest {

Http::Request jsonPost(std::string url, Http::Headers headers, const nlohmann::json& body, double timeout) {
    headers.insert(headers.begin(), {"Content-Type", "application/json"});
    return {.method = "POST",
            .url = std::move(url),
            .headers = std::move(headers),
            .body = body.dump(),
            .timeout = std::chrono::duration<double>(timeout),
            .stallWindow = stallWindowFor(timeout)};
}

std::chrono::duration<double> stallWindowFor(double timeout) {
    return std::min(std::chrono::duration<double>(std::chrono::seconds(30)),
                    std::chrono::duration<double>(timeout / 4));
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
        // Only the oversized case changes its type; every other HttpError leaves through the plain
        // rethrow below.
        if (error.isOversizedResponse())
            throw TranslationError(
                "El servidor mandó una respuesta de más de 16 MiB; la descarté sin reintentar.", true);
        throw;
    }
}

bool isHTTPStatus(int status) {
    // curl reports 0 when no HTTP answer arrived, which falls outside the three-digit range.
    return status >= 100 && status <= 999;
}

void requireJson(std::string_view body, const std::string& apiKey) {
    if (nlohmann::json::accept(body))
        return;
    const std::string start = Text::trimmed(SecretMasking::detail(body, 120, apiKey));
    throw TranslationError(start.empty() ? "El servidor respondió con un cuerpo vacío en lugar de JSON."
                                         : "El servidor respondió algo que no es JSON: «" + start + "»",
                           false);
}

TranslationError refusal(std::string_view words) {
    const std::string said = Text::trimmed(words);
    if (said.empty())
        return {"El modelo declinó traducir este fragmento. Probá con otro modelo.", false};
    return {"El modelo declinó traducir este fragmento («" + Text::graphemePrefix(said, 200) +
                "»). Probá con otro modelo.",
            false};
}

void failOnErrorObject(std::string_view body, const std::string& apiKey) {
    std::optional<std::string> message;
    try {
        const nlohmann::json parsed = StrictJson::parseObject(body);
        if (const nlohmann::json* error = StrictJson::optionalObject(parsed, "error"))
            message = StrictJson::optionalString(*error, "message");
    } catch (const nlohmann::json::exception&) {
        return; // not an error object: the engine's own reading of the answer tells what is wrong
    }
    // An error object without a message, such as {"error":{}}, leaves this empty and passes.
    if (message)
        throw TranslationError(
            "El servidor respondió con un error: " + SecretMasking::masked(*message, apiKey), false);
}

} // namespace TalvoKit::EngineRequest
