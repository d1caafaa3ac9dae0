#pragma once

#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <gtest/gtest.h>

namespace TalvoKit::Testing {

/// The `TranslationError` that `call` throws; a test failure when it throws none.
template <typename Call> TranslationError translationErrorOf(Call call) {
    try {
        call();
    } catch (const TranslationError& error) {
        return error;
    }
    ADD_FAILURE() << "no TranslationError";
    return TranslationError("", false);
}

} // namespace TalvoKit::Testing
