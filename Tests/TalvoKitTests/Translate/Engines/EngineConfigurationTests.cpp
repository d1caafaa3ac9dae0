#include "Support/TemporaryFolder.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Translate/Engines/ClaudeCLIBackend.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Engines/EngineConfiguration.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

EngineConfiguration configured(const Provider& provider, std::string key, std::string model,
                               std::string baseURL = "", std::string cliPath = "") {
    return EngineConfiguration::make(provider, std::move(key), std::move(baseURL), std::move(model),
                                     AnthropicBackend::Effort::high, "sonnet", std::move(cliPath));
}

TEST(EngineConfiguration, ReadinessAndSummaryOfEveryProvider) {
    struct Case {
        const Provider& provider;
        std::string key;
        std::string model;
        std::optional<std::string> missing;
        std::string summary;
    };
    const std::vector<Case> cases = {
        {Provider::claude(), "", "",
         "Falta la API key de Claude. Cargala en Ajustes; la sacás de console.anthropic.com.",
         "Motor: Claude · sin modelo elegido"},
        {Provider::claude(), "sk", "", std::nullopt, "Motor: Claude · sin modelo elegido"},
        {Provider::openAI(), "sk", "",
         "Elegí un modelo en Ajustes: apretá «Buscar» para ver los que ofrece ChatGPT (OpenAI).",
         "Motor: ChatGPT (OpenAI) · sin modelo elegido"},
        {Provider::gemini(), "", "gemini-pro",
         "Falta la API key de Google Gemini. Cargala en Ajustes; la sacás de aistudio.google.com/apikey.",
         "Motor: Google Gemini · gemini-pro"},
        {Provider::metaLlama(), "k", "llama", std::nullopt, "Motor: Meta Llama · llama"},
        {Provider::local(), "", "qwen3:8b", std::nullopt, "Motor: Modelo local · qwen3:8b"},
        {Provider::local(), "", "",
         "Elegí un modelo en Ajustes: apretá «Buscar» para ver los que ofrece Modelo local.",
         "Motor: Modelo local · sin modelo elegido"},
        {Provider::custom(), "", "m",
         "Falta la API key de Otro servicio. Cargala en Ajustes; la sacás de el panel del servicio que uses.",
         "Motor: Otro servicio · m"},
        {Provider::claudeCLI(), "", "", std::nullopt, "Motor: Claude Code (sonnet)"},
        {Provider::echo(), "", "", std::nullopt, "Modo prueba: no se traduce nada"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.provider.id + " key=" + c.key + " model=" + c.model);
        const auto configuration = configured(c.provider, c.key, c.model);
        EXPECT_EQ(configuration.missingRequirement(), c.missing);
        EXPECT_EQ(configuration.isReady(), !c.missing);
        EXPECT_EQ(configuration.summary(), c.summary);
    }
}

TEST(EngineConfiguration, AnEmptyAddressTakesTheProvidersDefault) {
    EXPECT_EQ(configured(Provider::gemini(), "k", "m").baseURL, Provider::gemini().defaultBaseURL);
    EXPECT_EQ(configured(Provider::gemini(), "k", "m", "   ").baseURL, "   ") << "blanks are not empty";
    EXPECT_EQ(configured(Provider::custom(), "k", "m", "https://api.groq.com/openai/v1").baseURL,
              "https://api.groq.com/openai/v1");
}

TEST(EngineConfiguration, BuildsTheEngineOfEachFlavor) {
    const auto anthropic = configured(Provider::claude(), "sk", "").makeBackend();
    const auto* claude = dynamic_cast<const AnthropicBackend*>(anthropic.get());
    ASSERT_NE(claude, nullptr);
    EXPECT_EQ(claude->model(), "claude-opus-5");
    EXPECT_EQ(claude->maxTokens(), 16000);
    EXPECT_EQ(claude->timeout(), 300);

    const auto openAI = configured(Provider::custom(), "k", "m", "  https://api.x.ai/v1/ ").makeBackend();
    const auto* compatible = dynamic_cast<const OpenAICompatibleBackend*>(openAI.get());
    ASSERT_NE(compatible, nullptr);
    EXPECT_EQ(compatible->label(), "Otro servicio");
    EXPECT_EQ(compatible->baseURL(), "https://api.x.ai/v1");
    EXPECT_EQ(compatible->timeout(), 600);

    EXPECT_NE(
        dynamic_cast<const GeminiBackend*>(configured(Provider::gemini(), "k", "m").makeBackend().get()),
        nullptr);
    EXPECT_NE(dynamic_cast<const EchoBackend*>(configured(Provider::echo(), "", "").makeBackend().get()),
              nullptr);

    const Testing::TemporaryFolder folder;
    const auto program = folder.write("claude", "#!/bin/sh\n");
    fs::permissions(program, fs::perms::owner_exec, fs::perm_options::add);
    const auto cli = configured(Provider::claudeCLI(), "", "", "", program.string()).makeBackend();
    const auto* claudeProgram = dynamic_cast<const ClaudeCLIBackend*>(cli.get());
    ASSERT_NE(claudeProgram, nullptr);
    EXPECT_EQ(claudeProgram->binary(), program);
    EXPECT_EQ(claudeProgram->model(), "sonnet");
}

TEST(EngineConfiguration, RefusalsAreFatal) {
    const TranslationError noKey =
        Testing::translationErrorOf([] { configured(Provider::openAI(), "", "gpt").makeBackend(); });
    EXPECT_TRUE(noKey.fatal());
    EXPECT_EQ(
        noKey.message(),
        "Falta la API key de ChatGPT (OpenAI). Cargala en Ajustes; la sacás de platform.openai.com/api-keys.");
    if (ClaudeCLIBackend::locate("/nonexistent/claude"))
        GTEST_SKIP() << "a claude program is installed here";
    const TranslationError noProgram = Testing::translationErrorOf(
        [] { configured(Provider::claudeCLI(), "", "", "", "/nonexistent/claude").makeBackend(); });
    EXPECT_TRUE(noProgram.fatal());
    EXPECT_EQ(noProgram.message(), PlatformWords::claudeNotFound());
}

} // namespace
} // namespace TalvoKit
