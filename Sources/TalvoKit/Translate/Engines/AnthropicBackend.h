#pragma once

#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <array>
#include <cstddef>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// The engine of the Anthropic Messages API. One call of `complete` is one Messages request,
/// sent up to four times while the failure may pass.
class AnthropicBackend : public TranslationBackend {
public:
    /// How hard the model thinks; sent as its raw text.
    enum class Effort { low, medium, high, xhigh, max };

    /// The levels in the order the settings list them.
    static constexpr std::array<Effort, 5> allEfforts = {Effort::low, Effort::medium, Effort::high,
                                                         Effort::xhigh, Effort::max};

    /// One model the settings offer, identified by `id`.
    struct Model {
        std::string id;
        std::string name;
        std::string note;
        bool operator==(const Model&) const = default;
    };

    /// The models the settings offer, most capable first.
    static const std::vector<Model>& models();

    static constexpr std::string_view defaultModel = "claude-opus-5";

    /// The API's address; requests go to its "/messages".
    static constexpr std::string_view defaultBaseURL = "https://api.anthropic.com/v1";

    /// `timeout` is in seconds. `baseURL` is the API's address, or that of a gateway that speaks
    /// its Messages format (a company proxy, a local router, a stand-in in tests). `wait` exists
    /// for tests only: the pause between attempts.
    AnthropicBackend(std::string apiKey, std::string model, Effort effort, int maxTokens, double timeout,
                     std::string_view baseURL = defaultBaseURL, Retry::Wait wait = Retry::waitUnlessStopped);

    std::string label() const override { return "API de Anthropic"; }
    double charactersPerToken() const override { return 3.5; }
    /// The engine, the model and the service's address.
    std::string identity() const override;

    /// The answer of a success body of the Messages API: its text blocks joined, untrimmed, cut
    /// when "stop_reason" is "max_tokens". A listed key of the wrong type throws a JSON error; a
    /// refusal or an empty answer throws `TranslationError`.
    static Reply answerFrom(std::string_view body);
    /// The tokens a success body reports, all 0 where it reports none: "usage": "input_tokens" plus the
    /// cache's "cache_creation_input_tokens" and "cache_read_input_tokens" sent, the last of them cached;
    /// "output_tokens" received. Counts are read as `UsageCounts` reads them: one that cannot be a
    /// count leaves the answer's cost unknown. A body that is no JSON object throws a JSON error.
    static TokenUsage usageFrom(std::string_view body);
    /// The fewest tokens of system text that `model` keeps in its prompt cache.
    static std::size_t cacheMinimumTokens(std::string_view model);

    /// The model identifiers of a success body of the models listing, in code-point order. A
    /// listed key of the wrong type throws a JSON error.
    static std::vector<std::string> modelsFrom(std::string_view body);

    const std::string& apiKey() const { return apiKey_; }
    const std::string& model() const { return model_; }
    Effort effort() const { return effort_; }
    int maxTokens() const { return maxTokens_; }
    double timeout() const { return timeout_; }

protected:
    std::string secret() const override { return apiKey_; }

    /// `reply`: the text blocks of the answer joined, untrimmed, cut when the output token limit
    /// ended it. Fails with `TranslationError`, or with
    /// `HttpError`, `CancellationError` or a JSON error after the last attempt.
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override;

private:
    /// The "system" of a request: a plain string, or, when long enough for the model to cache,
    /// one text block marked cacheable.
    nlohmann::json systemValue(const std::string& system) const;
    std::string apiKey_;
    std::string model_;
    Effort effort_;
    int maxTokens_;
    double timeout_;
    std::string baseURL_;
    Retry::Wait wait_;
};

std::string_view rawValue(AnthropicBackend::Effort effort);
std::string_view label(AnthropicBackend::Effort effort);
std::optional<AnthropicBackend::Effort> effortFromRaw(std::string_view raw);
/// Encodes the level as its raw text.
void to_json(nlohmann::json& json, AnthropicBackend::Effort effort);

} // namespace TalvoKit

template <> struct std::hash<TalvoKit::AnthropicBackend::Model> {
    std::size_t operator()(const TalvoKit::AnthropicBackend::Model& model) const noexcept {
        return std::hash<std::string>()(model.id);
    }
};
