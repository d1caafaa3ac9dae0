#include "Support/ScriptedServer.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <gtest/gtest.h>
#include <memory>

namespace TalvoKit {
namespace {

TEST(EngineRequest, AServerStreamingWithoutEndIsAskedOnceAndGivenUpFatally) {
    // Once, the body of such an answer was read whole (several times its size in memory) and
    // then asked for again.
    const Retry::Wait noWait = [](std::chrono::seconds, std::stop_token) {};
    Testing::ScriptedServer server;
    server.script({{.status = 200, .endless = true}});
    const std::vector<std::shared_ptr<TranslationBackend>> engines = {
        std::make_shared<AnthropicBackend>("k", "m", AnthropicBackend::Effort::low, 100, 60,
                                           server.url("/v1"), noWait),
        std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "k", "OpenAI", 0.2, 60, noWait),
        std::make_shared<GeminiBackend>("k", "m", server.url("/v1"), 0.2, 100, 60, noWait),
    };
    std::size_t asked = 0;
    for (const auto& engine : engines) {
        const auto error = Testing::translationErrorOf([&] { engine->complete("system", "prompt", {}); });
        EXPECT_EQ(error.message(),
                  "El servidor mandó una respuesta de más de 16 MiB; la descarté sin reintentar.")
            << engine->label();
        EXPECT_TRUE(error.fatal());
        EXPECT_EQ(server.requestCount(), ++asked) << engine->label() << " asked again";
    }
}

} // namespace
} // namespace TalvoKit
