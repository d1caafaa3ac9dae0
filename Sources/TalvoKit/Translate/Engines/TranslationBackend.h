#pragma once

#include "TalvoKit/Translate/Engines/TokenUsage.h"

#include <stop_token>
#include <string>
#include <utility>

namespace TalvoKit {

/// A language model that answers a system text and a user text. Engines are immutable and one
/// value serves every concurrent batch of a job, so `complete` may be called from several threads
/// at once. A pending call that notices `stop` ends with `CancellationError`.
class TranslationBackend {
public:
    virtual ~TranslationBackend() = default;

    /// A short human-readable name of the engine.
    virtual std::string label() const = 0;

    /// An answer, and whether the engine reported it cut off by its output token limit (such an
    /// answer ends in the middle of whatever it was writing). An engine that cannot tell a cut
    /// answer gives its text alone, which never reports one.
    struct Reply {
        std::string text;
        bool cut = false;
        /// What the service said the request that answered cost; all 0 for engines whose
        /// service reports nothing.
        TokenUsage usage{};

        Reply() = default;
        Reply(std::string text, bool cut = false) : text(std::move(text)), cut(cut) {} // NOLINT: from text

        bool operator==(const Reply&) const = default;
    };

    /// The model's answer, with word of a cut, from `send`. Fails with `TranslationError` or with
    /// the platform's own errors; none of their messages shows `secret()`, whatever the engine or
    /// its service said.
    Reply reply(const std::string& system, const std::string& prompt, std::stop_token stop) const;
    /// The text of `reply`.
    std::string complete(const std::string& system, const std::string& prompt, std::stop_token stop) const;

    /// How many characters of subtitle text and prompt make one token of this engine's models,
    /// for estimates before a run: the usual figures for English and Spanish text are about 3.5
    /// for Claude's tokenizer, 3.8 for OpenAI's (and the open models the compatible servers
    /// run) and 4 for Gemini's; 4 for engines that count no tokens.
    virtual double charactersPerToken() const { return 4.0; }

    /// Who answers, as precisely as a translation may differ by it: the engine, and where it
    /// has them its model and its server's address. Translations made by one are never served
    /// as another's.
    virtual std::string identity() const { return label(); }

    /// The start-up check: by default asks the model to answer PONG and fails, fatally, when the
    /// answer does not hold that word. Its messages never show `secret()`.
    virtual void preflight(std::stop_token stop) const;

protected:
    /// What each engine does for `reply`, before its messages are masked.
    virtual Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const = 0;
    /// The key this engine sends, which none of its messages may show; empty for none.
    virtual std::string secret() const { return {}; }

    TranslationBackend() = default;
    TranslationBackend(const TranslationBackend&) = default;
    TranslationBackend& operator=(const TranslationBackend&) = default;
};

} // namespace TalvoKit
