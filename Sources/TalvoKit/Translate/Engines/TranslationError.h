#pragma once

#include "TalvoKit/Platform/Error.h"

#include <string>

namespace TalvoKit {

/// The error of the translation engines, of their retry loop and of the translator. `what()` is
/// the message. A fatal error is one that repeating the request cannot mend (a rejected key, an
/// invalid request, a failed start-up check); the retry loop and the translator give up at once.
class TranslationError : public Error {
public:
    TranslationError(const std::string& message, bool fatal) : Error(message), fatal_(fatal) {}

    std::string message() const { return what(); }
    bool fatal() const { return fatal_; }

private:
    bool fatal_;
};

} // namespace TalvoKit
