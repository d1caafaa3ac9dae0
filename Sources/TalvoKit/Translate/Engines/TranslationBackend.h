#pragma once

#include "TalvoKit/Translate/Engines/TokenUsage.h"

#include <stop_token>
#include <string>

namespace TalvoKit {

/// An answer together with what the service said it cost.
struct Completion {
    std::string text;
    TokenUsage usage;
};

/// A language model that answers a system text and a user text. Engines are immutable and one
/// value serves every concurrent batch of a job, so `complete` may be called from several threads
/// at once. A pending call that notices `stop` ends with `CancellationError`.
class TranslationBackend {
public:
    virtual ~TranslationBackend() = default;

    /// A short human-readable name of the engine.
    virtual std::string label() const = 0;

    /// The model's answer. Fails with `TranslationError` or with the platform's own errors.
    virtual std::string complete(const std::string& system, const std::string& prompt,
                                 std::stop_token stop) const = 0;

    /// `complete` with the tokens the service reported for the request that answered; engines
    /// whose service reports none keep this default, which reports nothing.
    virtual Completion completeWithUsage(const std::string& system, const std::string& prompt,
                                         std::stop_token stop) const {
        return {complete(system, prompt, std::move(stop)), {}};
    }

    /// How many characters of subtitle text and prompt make one token of this engine's models,
    /// for estimates before a run: the usual figures for English and Spanish text are about 3.5
    /// for Claude's tokenizer, 3.8 for OpenAI's (and the open models the compatible servers
    /// run) and 4 for Gemini's; 4 for engines that count no tokens.
    virtual double charactersPerToken() const { return 4.0; }

    /// The start-up check: by default asks the model to answer PONG and fails, fatally, when the
    /// answer does not hold that word. Its messages never show `secret()`.
    virtual void preflight(std::stop_token stop) const;

protected:
    /// The key this engine sends, which none of its messages may show; empty for none.
    virtual std::string secret() const { return {}; }

    TranslationBackend() = default;
    TranslationBackend(const TranslationBackend&) = default;
    TranslationBackend& operator=(const TranslationBackend&) = default;
};

} // namespace TalvoKit
