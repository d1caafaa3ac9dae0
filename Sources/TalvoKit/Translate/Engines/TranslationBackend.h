#pragma once

#include <stop_token>
#include <string>

namespace TalvoKit {

/// A language model that answers a system text and a user text. Engines are immutable and one
/// value serves every concurrent batch of a job, so `complete` may be called from several threads
/// at once. A pending call that notices `stop` ends with `CancellationError`.
class TranslationBackend {
public:
    virtual ~TranslationBackend() = default;

    /// A short human-readable name of the engine.
    virtual std::string label() const = 0;

    /// The model's answer, from `send`. Fails with `TranslationError` or with the platform's own
    /// errors; none of their messages shows `secret()`, whatever the engine or its service said.
    std::string complete(const std::string& system, const std::string& prompt, std::stop_token stop) const;

    /// The start-up check: by default asks the model to answer PONG and fails, fatally, when the
    /// answer does not hold that word. Its messages never show `secret()`.
    virtual void preflight(std::stop_token stop) const;

protected:
    /// What each engine does for `complete`, before its messages are masked.
    virtual std::string send(const std::string& system, const std::string& prompt,
                             std::stop_token stop) const = 0;
    /// The key this engine sends, which none of its messages may show; empty for none.
    virtual std::string secret() const { return {}; }

    TranslationBackend() = default;
    TranslationBackend(const TranslationBackend&) = default;
    TranslationBackend& operator=(const TranslationBackend&) = default;
};

} // namespace TalvoKit
