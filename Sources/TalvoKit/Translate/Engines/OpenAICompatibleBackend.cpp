/*
 * Turns one translation prompt into an HTTP POST in the chat-completions format and the JSON that
 * comes back into text, a cut flag and token counts. `send` builds the request once and runs it
 * through `Retry::withBackoff`, where the kind of exception steers the loop: a fatal
 * `TranslationError` ends it, while other failures are tried again until the attempts run out.
 * Parsing is kept in static functions that take only a body, so they work without a server or an
 * instance. `listModels` follows a simpler path, with a single request and no retry.
 */
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Http.h"
#include "TalvoKit/Platform/HttpError.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/EngineRequest.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/Engines/RetryAfter.h"
#include "TalvoKit/Translate/Engines/SecretMasking.h"
#include "TalvoKit/Translate/Engines/StrictJson.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/Engines/UsageCounts.h"

#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {

using namespace EngineAddress;
using namespace SecretMasking;
using namespace EngineRequest;
using namespace StrictJson;

// With three attempts there are at most two pauses, 1 and 2 seconds, unless the service asks for
// longer; nothing is waited for after the last attempt.
constexpr int attempts = 3;

Http::Headers authorization(const std::string& apiKey) {
    // Without a key the header is left out altogether, so a server that needs none never sees an
    // empty "Bearer " value.
    if (apiKey.empty())
        return {};
    return {{"Authorization", "Bearer " + apiKey}};
}

/// `retryAfter` is the wait a rate-limited or unavailable service asked for.
[[noreturn]] void failForStatus(int status, const std::string& model, const std::string& detail,
                                std::optional<std::chrono::seconds> retryAfter) {
    const std::string code = std::to_string(status);
    // The boolean after each message is the fatal flag. The first four codes would fail the same
    // way again, so they end the retry loop; the rest are worth another attempt. Only 429 also
    // sets the rate-limited flag, and the default branch passes on no requested wait.
    switch (status) {
    case 400:
        throw TranslationError("Pedido inválido (400): " + detail, true);
    case 401:
    case 403:
        throw TranslationError("La API key fue rechazada (" + code + "): " + detail, true);
    case 404:
        throw TranslationError("El servidor no reconoce el modelo «" + model + "» (404). " + detail, true);
    case 429:
    case 500:
    case 502:
    case 503:
        throw TranslationError("El servicio está saturado (" + code + "): " + detail, false, retryAfter,
                               status == 429);
    default:
        throw TranslationError("El servidor devolvió " + code + ": " + detail, false);
    }
}

/// The content of the first choice's message, read strictly (empty when any step is missing),
/// and whether that choice stopped at the token limit.
TranslationBackend::Reply answerContent(std::string_view body) {
    const Json parsed = parseObject(body);
    const Json* choices = optionalArray(parsed, "choices");
    TranslationBackend::Reply content;
    if (choices != nullptr) {
        // Every choice is walked although only the first supplies the answer, so a key of the
        // wrong type in a later choice still throws.
        for (std::size_t i = 0; i < choices->size(); ++i) {
            const Json& choice = asObject((*choices)[i], "a choice");
            const Json* message = optionalObject(choice, "message");
            const std::optional<std::string> text =
                message ? optionalString(*message, "content") : std::nullopt;
            const std::optional<std::string> finish = optionalString(choice, "finish_reason");
            // A model that declines says why in "refusal", and leaves the content empty.
            const std::optional<std::string> refused =
                message ? optionalString(*message, "refusal") : std::nullopt;
            // A refusal counts only when the content is missing or blank; a first choice carrying
            // both keeps its text.
            if (i == 0 && refused && (!text || Text::trimmed(*text).empty()))
                throw refusal(*refused);
            // An absent "finish_reason" compares unequal to "length", so such an answer is not
            // marked as cut.
            if (i == 0 && text)
                content = {*text, finish == "length"};
        }
    }
    return content;
}

std::string withoutThinkSections(const std::string& content) {
    // The lazy `*?` stops at the nearest closing tag: "<think>a</think>x<think>b</think>y" becomes
    // "xy", where a greedy match would also swallow the "x". `[\s\S]` lets a section span lines,
    // and a section that is never closed stays in the text.
    static const Regex thinkSection("<think>[\\s\\S]*?</think>");
    return thinkSection.replaceAll(content, [](const Regex::Match&) { return std::string(); });
}

} // namespace

OpenAICompatibleBackend::OpenAICompatibleBackend(std::string_view baseURL, std::string model,
                                                 std::string apiKey, std::string label, double temperature,
                                                 double timeout, Retry::Wait wait)
    : label_(std::move(label)), baseURL_(trimmedBaseURL(baseURL)), model_(std::move(model)),
      apiKey_(std::move(apiKey)), temperature_(temperature), timeout_(timeout), wait_(std::move(wait)) {}

std::string OpenAICompatibleBackend::unreachable(std::string_view address) {
    const std::string shown(address);
    if (address.find("localhost") != std::string_view::npos ||
        address.find("127.0.0.1") != std::string_view::npos)
        return "No pude conectarme a " + shown + ". ¿Está corriendo el servidor local?";
    return "No pude conectarme a " + shown + ". Revisá la dirección y tu conexión.";
}

// The key, temperature and timeout are not part of it, so engines that differ only in those share
// an identity.
std::string OpenAICompatibleBackend::identity() const {
    return label_ + "|" + model_ + "|" + baseURL_;
}

TranslationBackend::Reply OpenAICompatibleBackend::send(const std::string& system, const std::string& prompt,
                                                        std::stop_token stop) const {
    // Both checks run before the retry loop, so a bad configuration fails without any request or
    // pause.
    if (model_.empty())
        throw TranslationError("Elegí un modelo en Ajustes.", true);
    const std::string url = baseURL_ + "/chat/completions";
    if (!isValidURL(url))
        throw TranslationError("La dirección del servidor no es válida.", true);

    // Streaming is off because the parsers below expect the whole answer as one JSON object.
    const Json body = {
        {"model", model_},
        {"temperature", temperature_},
        {"stream", false},
        {"messages",
         Json::array({{{"role", "system"}, {"content", system}}, {{"role", "user"}, {"content", prompt}}})},
    };
    const Http::Request request = jsonPost(url, authorization(apiKey_), body, timeout_);

    return Retry::withBackoff(
        attempts,
        [&](int) {
            // Declared outside the `try` so that the status and body checks run after it; inside,
            // a JSON error would fall into the catch-all and be reported as an unreachable server.
            Http::Response response;
            try {
                response = EngineRequest::send(request, stop);
            } catch (const CancellationError&) {
                throw; // a stop is not a server that cannot be reached
            } catch (const TranslationError&) {
                throw; // nor is a response too large to take in
            } catch (const HttpError& error) {
                // Only a server that nobody answers at will not start by itself between
                // attempts; a connection that broke, timed out or stalled may go through the
                // next time.
                if (error.isNoConnection())
                    throw TranslationError(unreachable(baseURL_), true);
                // Not being a `TranslationError`, it counts as passing: the loop tries again and
                // hands it on unchanged after the third attempt.
                throw;
            } catch (...) {
                throw TranslationError(unreachable(baseURL_), true);
            }
            if (!isHTTPStatus(response.status))
                throw TranslationError("Respuesta inválida del servidor local.", false);
            if (response.status != 200)
                failForStatus(response.status, model_, detail(response.body, 300, apiKey_),
                              RetryAfter::requestedBy(response));
            requireJson(response.body, apiKey_);
            // Some failures arrive with status 200; this has to come before `answerFrom`, which
            // would find no choices and report an empty answer instead.
            failOnErrorObject(response.body, apiKey_);
            // The label decides only the wording of the empty-answer message.
            Reply answer = answerFrom(response.body, label_ == Provider::local().name);
            answer.usage = usageFrom(response.body);
            return answer;
        },
        stop, wait_);
}

std::vector<std::string> OpenAICompatibleBackend::listModels(std::string_view baseURL,
                                                             const std::string& apiKey,
                                                             const std::stop_token& stop) {
    const std::string address = trimmedBaseURL(baseURL);
    const std::string url = address + "/models";
    if (!isValidURL(url))
        throw TranslationError("La dirección del servidor no es válida.", true);
    try {
        // The 10 is the timeout in seconds, separate from the one an engine is configured with.
        const Http::Response response = EngineRequest::send(get(url, authorization(apiKey), 10), stop);
        if (response.status != 200)
            throw TranslationError("El servidor respondió con un error al listar modelos.", true);
        return modelsFrom(response.body);
    } catch (const TranslationError&) {
        // Keeps the specific message, such as the one for a status other than 200, from being
        // replaced by the catch-all below, which also takes in JSON errors from `modelsFrom`.
        throw;
    } catch (const CancellationError&) {
        throw;
    } catch (...) {
        throw TranslationError(unreachable(address), true);
    }
}

TranslationBackend::Reply OpenAICompatibleBackend::answerFrom(std::string_view body, bool local) {
    Reply content = answerContent(body);
    // Think sections go before the emptiness check, so an answer made of nothing else counts as
    // empty, which `send` retries. Only the text is replaced; the cut flag stays.
    content.text = withoutThinkSections(content.text);
    if (Text::trimmed(content.text).empty())
        throw TranslationError(local ? "El modelo local devolvió una respuesta vacía."
                                     : "El modelo devolvió una respuesta vacía.",
                               false);
    return content;
}

TokenUsage OpenAICompatibleBackend::usageFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    UsageCounts counts(parsed, "usage");
    const TokenUsage usage{.input = counts("prompt_tokens"),
                           .output = counts("completion_tokens"),
                           .cachedInput = counts("cached_tokens", "prompt_tokens_details")};
    // Asked only after all three counts were read. One impossible count discards the others too,
    // so a partial sum never passes for the real usage.
    return counts.impossible() ? TokenUsage{.uncounted = 1} : usage;
}

std::vector<std::string> OpenAICompatibleBackend::modelsFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    std::vector<std::string> identifiers;
    if (const Json* data = optionalArray(parsed, "data"))
        for (const Json& element : *data)
            identifiers.push_back(requiredString(asObject(element, "a model"), "id"));
    return Text::sortedByCodePoint(std::move(identifiers));
}

} // namespace TalvoKit
