#pragma once

#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// The engine of the Google Gemini API (`generateContent`). One call of `complete` is one
/// generation request, sent up to four times while the failure may pass. Every request switches
/// the four safety filters to block nothing; what the service still blocks or cuts is an error
/// that may pass. The key travels in a header, never in the address.
class GeminiBackend : public TranslationBackend {
public:
    /// `model` is the identifier without "models/"; `baseURL` loses every space and "/" at both
    /// ends; `timeout` is in seconds. `wait` exists for tests only: the pause between attempts.
    GeminiBackend(std::string apiKey, std::string model, std::string_view baseURL, double temperature,
                  int maxOutputTokens, double timeout, Retry::Wait wait = Retry::waitUnlessStopped);

    std::string label() const override { return "Google Gemini"; }
    double charactersPerToken() const override { return 4.0; }
    /// The engine, the model and the service's address.
    std::string identity() const override;

    /// The models that support `generateContent`, without "models/", in code-point order; only
    /// the first page of the listing is read. Fails with a fatal `TranslationError`, or with the
    /// HTTP client's or the JSON reader's own error.
    static std::vector<std::string> listModels(const std::string& apiKey, std::string_view baseURL,
                                               const std::stop_token& stop = {});

    /// The answer of a success body: the texts of the first candidate joined, untrimmed, cut
    /// when it finished for "MAX_TOKENS". A listed key of the wrong type throws a JSON error; a
    /// blocked, stopped for another reason, missing or empty answer throws `TranslationError`.
    static Reply answerFrom(std::string_view body);
    /// The tokens a success body reports, all 0 where it reports none: "usageMetadata": "promptTokenCount"
    /// sent, of them "cachedContentTokenCount" cached; "candidatesTokenCount" and "thoughtsTokenCount"
    /// received. Counts are read as `UsageCounts` reads them: one that cannot be a count leaves
    /// the answer's cost unknown. A body that is no JSON object throws a JSON error.
    static TokenUsage usageFrom(std::string_view body);
    /// The models of a success body of the listing that support `generateContent`, without
    /// "models/", in code-point order. A listed key of the wrong type throws a JSON error.
    static std::vector<std::string> modelsFrom(std::string_view body);

    const std::string& apiKey() const { return apiKey_; }
    const std::string& model() const { return model_; }
    const std::string& baseURL() const { return baseURL_; }
    double temperature() const { return temperature_; }
    int maxOutputTokens() const { return maxOutputTokens_; }
    double timeout() const { return timeout_; }

protected:
    std::string secret() const override { return apiKey_; }

    /// `reply`: the texts of the first candidate joined, untrimmed, cut when the output token
    /// limit ended it. Fails with `TranslationError`, or with
    /// `HttpError`, `CancellationError` or a JSON error after the last attempt.
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override;

private:
    std::string apiKey_;
    std::string model_;
    std::string baseURL_;
    double temperature_;
    int maxOutputTokens_;
    double timeout_;
    Retry::Wait wait_;
};

} // namespace TalvoKit
