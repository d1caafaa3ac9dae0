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

    /// The model's answer. Fails with `TranslationError` or with the platform's own errors.
    virtual std::string complete(const std::string& system, const std::string& prompt,
                                 std::stop_token stop) const = 0;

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
