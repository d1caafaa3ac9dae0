#pragma once

#include "Support/ErrorOf.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

namespace TalvoKit::Testing {

/// The `TranslationError` that `call` throws, the engine tests' most common question.
template <typename Call> TranslationError translationErrorOf(Call call) {
    return errorOf<TranslationError>(std::move(call));
}

} // namespace TalvoKit::Testing
