#pragma once

#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"

#include <cstddef>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

/// How an engine reads the success bodies of its service, checked the same way for each engine.
namespace TalvoKit::Testing::EngineAnswers {

/// One success body and what the engine makes of it: its answer, or the error that may pass,
/// given after every attempt.
struct Case {
    std::string body;
    std::optional<std::string> answer;
    std::string error;
};

/// Serves each case's body with status 200 to `complete` and checks the outcome; a case that
/// fails must have been sent `attempts` times.
inline void expectAnswers(ScriptedServer& server, const std::function<std::string()>& complete,
                          const std::vector<Case>& cases, std::size_t attempts) {
    for (const Case& row : cases) {
        SCOPED_TRACE(row.body);
        server.script({{200, row.body}});
        const std::size_t before = server.requestCount();
        if (row.answer) {
            EXPECT_EQ(complete(), *row.answer);
            continue;
        }
        const TranslationError error = translationErrorOf(complete);
        EXPECT_EQ(error.message(), row.error);
        EXPECT_FALSE(error.fatal());
        EXPECT_EQ(server.requestCount() - before, attempts);
    }
}

/// Serves each body with status 200 to `complete`: a listed key of the wrong type makes it
/// undecodable, a JSON error after `attempts` sends.
inline void expectUndecodable(ScriptedServer& server, const std::function<std::string()>& complete,
                              const std::vector<std::string>& bodies, std::size_t attempts) {
    for (const std::string& body : bodies) {
        SCOPED_TRACE(body);
        server.script({{200, body}});
        const std::size_t before = server.requestCount();
        EXPECT_THROW(complete(), nlohmann::json::exception);
        EXPECT_EQ(server.requestCount() - before, attempts);
    }
}

} // namespace TalvoKit::Testing::EngineAnswers
