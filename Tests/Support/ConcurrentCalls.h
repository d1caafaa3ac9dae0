#pragma once

#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <future>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace TalvoKit::Testing {

/// Eight callers, as many as the translator's usual parallel batches, make four calls each on
/// one engine whose server answers "ES:" + the prompt; every caller must get its own answers.
inline void expectEachCallerGetsItsOwnAnswer(const TranslationBackend& backend) {
    std::vector<std::future<std::vector<std::string>>> callers;
    callers.reserve(8);
    for (int caller = 0; caller < 8; ++caller)
        callers.push_back(std::async(std::launch::async, [&backend, caller] {
            std::vector<std::string> answers;
            answers.reserve(4);
            for (int call = 0; call < 4; ++call)
                answers.push_back(backend.complete("s", "linea " + std::to_string(caller * 4 + call), {}));
            return answers;
        }));
    for (int caller = 0; caller < 8; ++caller) {
        const auto answers = callers[static_cast<std::size_t>(caller)].get();
        for (int call = 0; call < 4; ++call)
            EXPECT_EQ(answers[static_cast<std::size_t>(call)],
                      "ES:linea " + std::to_string(caller * 4 + call));
    }
}

} // namespace TalvoKit::Testing
