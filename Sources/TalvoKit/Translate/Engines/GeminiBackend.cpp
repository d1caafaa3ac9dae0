#include "TalvoKit/Translate/Engines/GeminiBackend.h"

#include "TalvoKit/Platform/Http.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/EngineRequest.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/Engines/RetryAfter.h"
#include "TalvoKit/Translate/Engines/SecretMasking.h"
#include "TalvoKit/Translate/Engines/StrictJson.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/Engines/UsageCounts.h"

#include <algorithm>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {

using namespace EngineAddress;
using namespace SecretMasking;
using namespace EngineRequest;
using namespace StrictJson;

// Counts the first request too, so at most three repeats follow it.
constexpr int attempts = 4;

/// "error"."message" of an error body read strictly; none when the body is not one.
std::optional<std::string> serviceMessage(const std::string& body) {
    try {
        const Json parsed = parseObject(body);
        const Json* error = optionalObject(parsed, "error");
        if (error == nullptr)
            return std::nullopt;
        // The results of these two calls are dropped on purpose: they only check types. A "code"
        // that is text, for instance, throws, and the whole body then counts as unreadable instead
        // of lending its message.
        checkOptionalInteger(*error, "code");
        optionalString(*error, "status");
        return optionalString(*error, "message");
    } catch (const Json::exception&) {
        return std::nullopt;
    }
}

/// `retryAfter` is the wait a rate-limited or unavailable service asked for.
[[noreturn]] void failForStatus(int status, const std::string& detail,
                                std::optional<std::chrono::seconds> retryAfter) {
    const std::string code = std::to_string(status);
    switch (status) {
    case 400:
        // The detail is lowercased first, so "API key not valid" matches and gets the wording
        // about the key. A 400 about anything else falls through and shares the wording of 404;
        // both are fatal.
        if (Text::lowercased(detail).find("api key") != std::string::npos)
            throw TranslationError("La API key de Gemini fue rechazada: " + detail, true);
        [[fallthrough]];
    case 404:
        throw TranslationError("Gemini rechazó el pedido (" + code + "): " + detail, true);
    case 401:
    case 403:
        throw TranslationError("La API key de Gemini no tiene permiso (" + code + "): " + detail, true);
    case 429:
    case 500:
    case 503:
        // The service's requested wait travels with the error, and the last argument is true for
        // 429 alone, which keeps a rate limit apart from a 500 or 503.
        throw TranslationError("Gemini está saturado (" + code + "): " + detail, false, retryAfter,
                               status == 429);
    // Any other status, 502 for example, may be retried but carries no requested wait.
    default:
        throw TranslationError("Error " + code + " de Gemini: " + detail, false);
    }
}

// What is kept of one candidate: its text parts in order, and why it ended, if the service said
// so. Parts without "text" leave no entry.
struct Candidate {
    std::vector<std::string> texts;
    std::optional<std::string> finishReason;
};

/// The answer of a success body, read strictly: a listed key of the wrong type throws.
TranslationBackend::Reply answerText(std::string_view body) {
    const Json parsed = parseObject(body);
    std::vector<Candidate> candidates;
    if (const Json* list = optionalArray(parsed, "candidates")) {
        // Every candidate is read although only the first is used, so a wrong type in a later one
        // still throws.
        for (const Json& element : *list) {
            const Json& candidate = asObject(element, "a candidate");
            Candidate read;
            if (const Json* content = optionalObject(candidate, "content"))
                if (const Json* parts = optionalArray(*content, "parts"))
                    for (const Json& part : *parts)
                        if (auto text = optionalString(asObject(part, "a part"), "text"))
                            read.texts.push_back(std::move(*text));
            read.finishReason = optionalString(candidate, "finishReason");
            candidates.push_back(std::move(read));
        }
    }
    std::optional<std::string> blockReason;
    if (const Json* feedback = optionalObject(parsed, "promptFeedback"))
        blockReason = optionalString(*feedback, "blockReason");

    // The block reason is tested before the empty list. A blocked prompt can come back without
    // candidates, and the other order would then report a missing answer and hide the reason.
    if (blockReason)
        throw TranslationError(
            "Gemini bloqueó este fragmento (" + *blockReason + "). Probá con otro modelo o motor.", false);
    if (candidates.empty())
        throw TranslationError("Gemini no devolvió ninguna respuesta.", false);
    const Candidate& first = candidates.front();
    // A candidate without a finish reason is accepted. "MAX_TOKENS" is accepted as well, because
    // the text so far is still of use and the reply is marked as cut.
    if (first.finishReason && *first.finishReason != "STOP" && *first.finishReason != "MAX_TOKENS")
        throw TranslationError("Gemini cortó la respuesta (" + *first.finishReason + ").", false);
    std::string text;
    for (const std::string& piece : first.texts)
        text += piece;
    // Trimming serves this test only; the text returned below keeps its outer spaces and line
    // breaks.
    if (Text::trimmed(text).empty())
        throw TranslationError("Gemini devolvió una respuesta vacía.", false);
    // Comparing an absent reason with the text gives false, so such an answer counts as complete.
    return {text, first.finishReason == "MAX_TOKENS"};
}

/// One pass over the text: what the removal brings together is not looked at again.
std::string withoutEvery(std::string_view text, std::string_view piece) {
    // The piece must not be empty, or the search would find it at the same place forever. With
    // "models/" removed, "models/abc" gives "abc", while "modmodels/els/a" gives "models/a": the
    // search goes on at offset 10, behind the match, and never sees the joined text.
    std::string kept;
    std::size_t from = 0;
    for (auto at = text.find(piece); at != std::string_view::npos; at = text.find(piece, from)) {
        kept.append(text.substr(from, at - from));
        from = at + piece.size();
    }
    kept.append(text.substr(from));
    return kept;
}

} // namespace

// The address is trimmed once here, so the paths added later can start with "/" without doubling
// it.
GeminiBackend::GeminiBackend(std::string apiKey, std::string model, std::string_view baseURL,
                             double temperature, int maxOutputTokens, double timeout, Retry::Wait wait)
    : apiKey_(std::move(apiKey)), model_(std::move(model)), baseURL_(trimmedBaseURL(baseURL)),
      temperature_(temperature), maxOutputTokens_(maxOutputTokens), timeout_(timeout),
      wait_(std::move(wait)) {}

std::string GeminiBackend::identity() const {
    // The key, the temperature and the token limit are not part of the identity, so changing them
    // leaves it the same.
    return label() + "|" + model_ + "|" + baseURL_;
}

TranslationBackend::Reply GeminiBackend::send(const std::string& system, const std::string& prompt,
                                              std::stop_token stop) const {
    if (apiKey_.empty())
        throw TranslationError("Falta la API key de Gemini. Sacala de " + Provider::gemini().keySource +
                                   " y cargala en Ajustes.",
                               true);
    if (model_.empty())
        throw TranslationError("Elegí un modelo de Gemini en Ajustes.", true);
    // The model is one path segment: whatever it holds cannot reach into another segment or
    // the query.
    const std::string url = baseURL_ + "/models/" + pathSegment(model_) + ":generateContent";
    if (!isValidURL(url))
        throw TranslationError("La dirección de Gemini no es válida.", true);

    Json safetySettings = Json::array();
    for (const char* category : {"HARM_CATEGORY_HARASSMENT", "HARM_CATEGORY_HATE_SPEECH",
                                 "HARM_CATEGORY_SEXUALLY_EXPLICIT", "HARM_CATEGORY_DANGEROUS_CONTENT"})
        safetySettings.push_back({{"category", category}, {"threshold", "BLOCK_NONE"}});
    const Json body = {
        {"systemInstruction", {{"parts", Json::array({{{"text", system}}})}}},
        {"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", prompt}}})}}})},
        {"generationConfig", {{"temperature", temperature_}, {"maxOutputTokens", maxOutputTokens_}}},
        {"safetySettings", std::move(safetySettings)},
    };
    const Http::Request request = jsonPost(url, {{"x-goog-api-key", apiKey_}}, body, timeout_);

    return Retry::withBackoff(
        attempts,
        [&](int) {
            const Http::Response response = EngineRequest::send(request, stop);
            if (!isHTTPStatus(response.status))
                throw TranslationError("Respuesta inválida de Gemini.", false);
            if (response.status != 200) {
                const auto message = serviceMessage(response.body);
                failForStatus(response.status,
                              message ? masked(*message, apiKey_) : detail(response.body, 300, apiKey_),
                              RetryAfter::requestedBy(response));
            }
            requireJson(response.body, apiKey_);
            failOnErrorObject(response.body, apiKey_);
            Reply answer = answerFrom(response.body);
            answer.usage = usageFrom(response.body);
            return answer;
        },
        stop, wait_);
}

std::vector<std::string> GeminiBackend::listModels(const std::string& apiKey, std::string_view baseURL,
                                                   const std::stop_token& stop) {
    const std::string address = trimmedBaseURL(baseURL);
    if (apiKey.empty())
        throw TranslationError("Cargá primero la API key de Gemini.", true);
    const std::string url = address + "/models?pageSize=200";
    if (!isValidURL(url))
        throw TranslationError("La dirección de Gemini no es válida.", true);

    const Http::Response response = EngineRequest::send(get(url, {{"x-goog-api-key", apiKey}}, 20), stop);
    // Every status but 200 is fatal here, 429 and 503 included, since the listing is not retried.
    // An unreadable error body is replaced by a fixed text and not shown.
    if (response.status != 200) {
        const auto message = serviceMessage(response.body);
        throw TranslationError("Gemini no devolvió los modelos: " +
                                   (message ? masked(*message, apiKey) : "no pude leer la lista"),
                               true);
    }
    return modelsFrom(response.body);
}

TranslationBackend::Reply GeminiBackend::answerFrom(std::string_view body) {
    return answerText(body);
}

TokenUsage GeminiBackend::usageFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    UsageCounts counts(parsed, "usageMetadata");
    // A thinking model bills its thoughts as output, beside the answer.
    const TokenUsage usage{.input = counts("promptTokenCount"),
                           .output = counts("candidatesTokenCount") + counts("thoughtsTokenCount"),
                           .cachedInput = counts("cachedContentTokenCount")};
    return counts.impossible() ? TokenUsage{.uncounted = 1} : usage;
}

std::vector<std::string> GeminiBackend::modelsFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    std::vector<std::string> identifiers;
    if (const Json* models = optionalArray(parsed, "models")) {
        for (const Json& element : *models) {
            const Json& model = asObject(element, "a model");
            // The name is read before the model is filtered, so an entry without one fails the
            // whole listing even if it would have been skipped.
            std::string name = requiredString(model, "name");
            const Json* methods = optionalArray(model, "supportedGenerationMethods");
            // A model that does not list its methods is left out, as nothing says it can generate
            // text.
            if (methods == nullptr)
                continue;
            const auto supported = stringElements(*methods, "supportedGenerationMethods");
            if (std::find(supported.begin(), supported.end(), "generateContent") != supported.end())
                identifiers.push_back(withoutEvery(name, "models/"));
        }
    }
    return Text::sortedByCodePoint(std::move(identifiers));
}

} // namespace TalvoKit
