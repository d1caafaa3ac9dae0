#pragma once

#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace TalvoKit {

/// The engine of every service that speaks the OpenAI chat-completions format, cloud or local.
/// One call of `complete` is one completion request, sent up to three times while the failure
/// may pass. A server nobody answers at (the connection refused, the host unknown) is fatal: a
/// local server that is not running will not start by itself between attempts. A connection
/// that breaks, times out or stalls is retried, and after the last attempt its error is passed
/// on.
class OpenAICompatibleBackend : public TranslationBackend {
public:
    /// `baseURL` loses every space and "/" at both ends; `timeout` is in seconds. `wait` exists
    /// for tests only: the pause between attempts.
    OpenAICompatibleBackend(std::string_view baseURL, std::string model, std::string apiKey,
                            std::string label, double temperature, double timeout,
                            Retry::Wait wait = Retry::waitUnlessStopped);

    std::string label() const override { return label_; }
    double charactersPerToken() const override { return 3.8; }
    /// The engine, the model and the server's address.
    std::string identity() const override;

    /// The identifiers the server lists under "/models", in code-point order. Every failure is a
    /// fatal `TranslationError`, except `CancellationError` on a stop.
    static std::vector<std::string> listModels(std::string_view baseURL, const std::string& apiKey,
                                               const std::stop_token& stop = {});

    /// The message for a server that cannot be reached at `address`; it asks about the local
    /// server when the address names this machine.
    static std::string unreachable(std::string_view address);

    /// The answer of a success body: the first choice's message content with every think
    /// section removed, untrimmed, cut when its "finish_reason" is "length". A listed key of the
    /// wrong type throws a JSON error; a body that carries the server's "error" object instead,
    /// and an answer that is empty once trimmed, throw `TranslationError`. `local` says the
    /// server is the user's own, which the empty-answer message names.
    static Reply answerFrom(std::string_view body, bool local = true);
    /// The tokens a success body reports, all 0 where it reports none: "usage": "prompt_tokens" sent, of them
    /// "prompt_tokens_details"."cached_tokens" cached; "completion_tokens" received. Counts are read
    /// as `UsageCounts` reads them: one that cannot be a count leaves the answer's cost unknown.
    /// A body that is no JSON object throws a JSON error.
    static TokenUsage usageFrom(std::string_view body);
    /// The model identifiers of a success body of "/models", in code-point order. A listed key
    /// of the wrong type throws a JSON error.
    static std::vector<std::string> modelsFrom(std::string_view body);

    const std::string& baseURL() const { return baseURL_; }
    const std::string& model() const { return model_; }
    const std::string& apiKey() const { return apiKey_; }
    double temperature() const { return temperature_; }
    double timeout() const { return timeout_; }

protected:
    std::string secret() const override { return apiKey_; }

    /// `reply`: the message content with every think section removed, untrimmed, cut when the
    /// output token limit ended it. Fails with
    /// `TranslationError`, with `CancellationError` on a stop, or with a JSON error after the
    /// last attempt.
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override;

private:
    std::string label_;
    std::string baseURL_;
    std::string model_;
    std::string apiKey_;
    double temperature_;
    double timeout_;
    Retry::Wait wait_;
};

} // namespace TalvoKit
