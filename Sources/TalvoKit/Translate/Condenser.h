#pragma once

#include "TalvoKit/Translate/Engines/TokenUsage.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"
#include "TalvoKit/Translate/SpanishVariant.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace TalvoKit {

/// Asks the engine again for translated cues too fast to read, to shorten each to the
/// characters its time allows, keeping the sense, the register, the tags and the placeholders.
/// A shortened cue is kept only when it is shorter than the one it replaces and keeps every
/// tag and placeholder; anything else leaves the cue as it was. An immutable value.
class Condenser {
public:
    struct Cue {
        std::string text;
        /// The most characters a viewer can read in the cue's time.
        std::size_t budget;
    };

    struct Result {
        /// One per cue, in order: the shortened text, or none where the cue stays as it was.
        std::vector<std::optional<std::string>> shortened;
        /// Plain Spanish notes on requests that failed.
        std::vector<std::string> warnings;
        TokenUsage tokens;
    };

    /// `batchSize` is raised to at least 1.
    Condenser(std::shared_ptr<const TranslationBackend> backend, SpanishVariant variant, int batchSize);

    /// The rules, sent as the system text of every request.
    std::string systemPrompt() const;
    /// The user text of one batch: each cue's budget, then the cues as blocks numbered from 1.
    static std::string prompt(const std::vector<Cue>& cues);

    /// Sends the cues in batches, one request after another. A request that fails with a
    /// `TranslationError` leaves its cues as they were, with a warning; cancellation and other
    /// errors end the call.
    Result condense(const std::vector<Cue>& cues, const std::stop_token& stop) const;

    /// Whether `shortened` may replace `original`: shorter as read, every placeholder and tag kept.
    static bool acceptable(const std::string& original, const std::string& shortened);

private:
    std::shared_ptr<const TranslationBackend> backend_;
    SpanishVariant variant_;
    std::size_t batchSize_;
};

} // namespace TalvoKit
