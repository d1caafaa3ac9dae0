#pragma once

#include "TalvoKit/Platform/Error.h"

#include <chrono>
#include <optional>
#include <string>

namespace TalvoKit {

/// The error of the translation engines, of their retry loop and of the translator. `what()` is
/// the message. A fatal error is one that repeating the request cannot mend (a rejected key, an
/// invalid request, a failed start-up check); the retry loop and the translator give up at once.
class TranslationError : public Error {
public:
    /// `retryAfter` is how long the service asked to be left alone before the next attempt
    /// (its Retry-After header), when it said so; `rateLimited` says the service refused for
    /// the pace of the requests (429), not for what they asked.
    TranslationError(const std::string& message, bool fatal,
                     std::optional<std::chrono::seconds> retryAfter = std::nullopt, bool rateLimited = false)
        : Error(message), fatal_(fatal), retryAfter_(retryAfter), rateLimited_(rateLimited) {}

    std::string message() const { return what(); }
    bool fatal() const { return fatal_; }
    std::optional<std::chrono::seconds> retryAfter() const { return retryAfter_; }
    bool rateLimited() const { return rateLimited_; }

    /// The same error told with another message.
    TranslationError withMessage(const std::string& message) const {
        return {message, fatal_, retryAfter_, rateLimited_};
    }

private:
    bool fatal_;
    std::optional<std::chrono::seconds> retryAfter_;
    bool rateLimited_;
};

} // namespace TalvoKit
