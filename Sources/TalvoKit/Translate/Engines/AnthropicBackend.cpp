/*
 * Sends one translation request to the Anthropic Messages API and turns the response into text
 * with its token usage, or into an exception. `send` builds the body once, then runs each attempt
 * through the same chain: status check, error check, answer, usage. The static readers work on a
 * body alone and keep no state, so they can be used without a backend object. What a failure
 * throws carries a flag and sometimes a wait, which tell lasting failures from passing ones. The
 * rest describes the models and effort levels the settings offer.
 */
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"

#include "TalvoKit/Platform/Http.h"
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/EngineAddress.h"
#include "TalvoKit/Translate/Engines/EngineRequest.h"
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

// Counts the first try as well: one request and up to three repeats.
constexpr int attempts = 4;

/// The detail of a failed request: the service's own error message when the body carries one
/// (even an empty one), else the start of the raw body.
std::string errorDetail(const std::string& body, const std::string& apiKey) {
    // A body that is not JSON, or whose error has another shape, throws inside the block and falls
    // through to the raw text. The key is handed to both ways out, since a service may echo it in
    // its message.
    try {
        const Json parsed = parseObject(body);
        if (const Json* error = optionalObject(parsed, "error")) {
            // The value is not used; reading it checks its type, so a malformed error object is
            // reported as raw text.
            optionalString(*error, "type");
            if (const auto message = optionalString(*error, "message"))
                return masked(*message, apiKey);
        }
    } catch (const Json::exception&) {
        // Not the service's error format: the raw body says more than nothing.
    }
    return detail(body, 300, apiKey);
}

/// `retryAfter` is the wait a rate-limited or unavailable service asked for.
[[noreturn]] void failForStatus(int status, const std::string& detail,
                                std::optional<std::chrono::seconds> retryAfter) {
    // The flag after the message is true for 400, 401, 403 and 404, where repeating the same
    // request would not help, and false for the rest. Only the saturation group passes on the
    // requested wait, and its last argument sets 429 apart from the 5xx statuses.
    const std::string code = std::to_string(status);
    switch (status) {
    case 400:
        throw TranslationError("Pedido inválido (400): " + detail, true);
    case 401:
    case 403:
        throw TranslationError("La API key fue rechazada (" + code + "): " + detail, true);
    case 404:
        throw TranslationError("Modelo no encontrado (404): " + detail, true);
    case 429:
    case 500:
    case 502:
    case 503:
    case 529:
        throw TranslationError("El servicio está saturado (" + code + "): " + detail, false, retryAfter,
                               status == 429);
    default:
        throw TranslationError("Error " + code + ": " + detail, false);
    }
}

} // namespace

// Matches by prefix, so an identifier with a suffix gets the figure of its family. An unknown
// model gets 1024, the lowest: a figure too low only marks a text the service will not cache,
// while one too high would leave a cacheable text unmarked.
std::size_t AnthropicBackend::cacheMinimumTokens(std::string_view model) {
    // The shortest prefix each model caches; a shorter one is sent uncached even when marked.
    // The larger models of the current generation and Haiku need 4096 tokens, the others 1024.
    for (const std::string_view large :
         {"claude-opus-4-5", "claude-opus-4-8", "claude-opus-5", "claude-fable", "claude-haiku-4-5"})
        if (model.starts_with(large))
            return 4096;
    if (model.starts_with("claude-3-haiku") || model.starts_with("claude-3-5-haiku"))
        return 2048;
    return 1024;
}

nlohmann::json AnthropicBackend::systemValue(const std::string& system) const {
    // The system text is the same in every request of a run and comes first: marked as a
    // cacheable block, the service reads it from its cache after the first request, at a tenth
    // of the price.
    const auto characters = static_cast<double>(std::count_if(
        system.begin(), system.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
    // Skipping UTF-8 continuation bytes counts characters, so an accented letter is 1 and not 2.
    // At 3.5 characters per token, a minimum of 1024 tokens is reached at 3584 characters and one
    // of 4096 at 14336.
    if (characters / charactersPerToken() < static_cast<double>(cacheMinimumTokens(model_)))
        return system;
    // The JSON library reads a braced list of string-keyed pairs as an object; `Json::array` makes
    // the list around it an array.
    return Json::array({{{"type", "text"}, {"text", system}, {"cache_control", {{"type", "ephemeral"}}}}});
}

TranslationBackend::Reply AnthropicBackend::answerFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    const Json* content = optionalArray(parsed, "content");
    std::vector<std::pair<std::string, std::optional<std::string>>> blocks;
    if (content != nullptr) {
        // Every block is checked before any text is used, so one malformed block fails the whole
        // answer, even when the others hold text.
        for (const Json& block : *content) {
            checkObject(block, "a content block");
            blocks.emplace_back(requiredString(block, "type"), optionalString(block, "text"));
        }
    }
    const auto stopReason = optionalString(parsed, "stop_reason");
    std::string text;
    for (const auto& [type, blockText] : blocks)
        if (type == "text" && blockText)
            text += *blockText;
    // Tested before the empty check, because a refusal may come without text and would otherwise
    // be reported as an empty answer.
    if (stopReason == "refusal")
        throw refusal(text);
    // Trimming serves this test only; the text is returned as received. An answer cut by the token
    // limit before any text also ends here, as does a body without "content".
    if (Text::trimmed(text).empty())
        throw TranslationError("La API devolvió una respuesta vacía.", false);
    return {text, stopReason == "max_tokens"};
}

TokenUsage AnthropicBackend::usageFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    UsageCounts counts(parsed, "usage");
    // "input_tokens" counts only what came after the last cache break; what was written to the
    // cache and what was read from it are sent as well.
    const std::int64_t written = counts("cache_creation_input_tokens");
    const std::int64_t read = counts("cache_read_input_tokens");
    // With 200 tokens after the cache break, 0 written and 4100 read, the input is 4300, of which
    // 4100 are cached.
    const TokenUsage usage{.input = counts("input_tokens") + written + read,
                           .output = counts("output_tokens"),
                           .cachedInput = read};
    // Asked only after all four counts are read. One impossible count discards the others too, and
    // the answer is recorded as one of unknown cost.
    return counts.impossible() ? TokenUsage{.uncounted = 1} : usage;
}

std::vector<std::string> AnthropicBackend::modelsFrom(std::string_view body) {
    const Json parsed = parseObject(body);
    std::vector<std::string> identifiers;
    if (const Json* data = optionalArray(parsed, "data")) {
        for (const Json& element : *data) {
            const Json& model = asObject(element, "a model");
            // Read for its type check alone; the name is not returned.
            optionalString(model, "display_name");
            identifiers.push_back(requiredString(model, "id"));
        }
    }
    return Text::sortedByCodePoint(std::move(identifiers));
}

const std::vector<AnthropicBackend::Model>& AnthropicBackend::models() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The first entry is the header's `defaultModel`; a new identifier also has to suit the
    // prefixes in `cacheMinimumTokens`.
    static const std::vector<Model> list = {
        {"claude-opus-5", "Claude Opus 5", "El más capaz. Mejor calidad de traducción."},
        {"claude-sonnet-5", "Claude Sonnet 5", "Equilibrado. Buena opción para películas largas."},
        {"claude-haiku-4-5", "Claude Haiku 4.5", "El más rápido y barato."},
        {"claude-opus-4-8", "Claude Opus 4.8", "Generación anterior."},
        {"claude-fable-5", "Claude Fable 5", "Máxima capacidad, mayor costo."},
    };
    return list;
}

AnthropicBackend::AnthropicBackend(std::string apiKey, std::string model, Effort effort, int maxTokens,
                                   double timeout, std::string_view baseURL, Retry::Wait wait)
    : apiKey_(std::move(apiKey)), model_(std::move(model)), effort_(effort), maxTokens_(maxTokens),
      timeout_(timeout), baseURL_(trimmedBaseURL(baseURL)), wait_(std::move(wait)) {}

// Effort and token limit are left out, so two backends that differ only in these share an
// identity.
std::string AnthropicBackend::identity() const {
    return label() + "|" + model_ + "|" + baseURL_;
}

TranslationBackend::Reply AnthropicBackend::send(const std::string& system, const std::string& prompt,
                                                 std::stop_token stop) const {
    if (apiKey_.empty())
        throw TranslationError(PlatformWords::missingAnthropicKey(), true);

    const Json body = {
        {"model", model_},
        {"max_tokens", maxTokens_},
        {"system", systemValue(system)},
        {"output_config", {{"effort", rawValue(effort_)}}},
        {"messages", Json::array({{{"role", "user"}, {"content", prompt}}})},
    };
    const Http::Request request =
        jsonPost(baseURL_ + "/messages", {{"x-api-key", apiKey_}, {"anthropic-version", "2023-06-01"}}, body,
                 timeout_);

    // Each failure is thrown inside the callable, where the retry helper can see it and decide on
    // another attempt. The request is captured by reference and is the same every time.
    return Retry::withBackoff(
        attempts,
        [&](int) {
            const Http::Response response = EngineRequest::send(request, stop);
            if (!isHTTPStatus(response.status))
                throw TranslationError("Respuesta inválida del servidor.", false);
            // Only 200 is a success; another 2xx status is reported as an error too.
            if (response.status != 200)
                failForStatus(response.status, errorDetail(response.body, apiKey_),
                              RetryAfter::requestedBy(response));
            requireJson(response.body, apiKey_);
            // A 200 response can still carry an error object. Without this step `answerFrom` would
            // find no "content" and report an empty answer, losing the service's message.
            failOnErrorObject(response.body, apiKey_);
            Reply answer = answerFrom(response.body);
            answer.usage = usageFrom(response.body);
            return answer;
        },
        stop, wait_);
}

std::string_view rawValue(AnthropicBackend::Effort effort) {
    switch (effort) {
    case AnthropicBackend::Effort::low:
        return "low";
    case AnthropicBackend::Effort::medium:
        return "medium";
    case AnthropicBackend::Effort::high:
        return "high";
    case AnthropicBackend::Effort::xhigh:
        return "xhigh";
    case AnthropicBackend::Effort::max:
        return "max";
    }
    // Reached only by a value outside the enumeration; the switch has no default, so compilers can
    // warn when a new level is not handled.
    return "medium";
}

std::string_view label(AnthropicBackend::Effort effort) {
    switch (effort) {
    case AnthropicBackend::Effort::low:
        return "Bajo (rápido y económico)";
    case AnthropicBackend::Effort::medium:
        return "Medio";
    case AnthropicBackend::Effort::high:
        return "Alto";
    case AnthropicBackend::Effort::xhigh:
        return "Muy alto";
    case AnthropicBackend::Effort::max:
        return "Máximo (más lento y caro)";
    }
    return "Medio";
}

std::optional<AnthropicBackend::Effort> effortFromRaw(std::string_view raw) {
    // Comparing against `rawValue` keeps the two directions in step. The match is exact, case
    // included, and a level missing from `allEfforts` would not be recognised.
    for (const auto effort : AnthropicBackend::allEfforts)
        if (rawValue(effort) == raw)
            return effort;
    return std::nullopt;
}

void to_json(nlohmann::json& json, AnthropicBackend::Effort effort) {
    json = std::string(rawValue(effort));
}

} // namespace TalvoKit
