/*
 * Pins the provider catalogue down as data: which entries exist, in what order, the Spanish text
 * shown for them, and the addresses and key variables behind them. The first test checks rules
 * that tie the fields of an entry together, the next two compare texts, addresses and presets with
 * literal tables, and the rest cover lookup by id and the raw names of flavors. The big table is
 * matched to Provider::all() by position, so adding, moving or rewording an entry means changing
 * its row too. Texts that come from PlatformWords are compared with the same call, so their
 * wording isn't fixed here.
 */
#include "TalvoKit/Platform/PlatformWords.h"
#include "TalvoKit/Translate/Engines/Provider.h"

#include <gtest/gtest.h>
#include <set>

namespace TalvoKit {
namespace {

TEST(Provider, CatalogHoldsTheEightProvidersInOrder) {
    std::vector<std::string> ids;
    for (const auto& provider : Provider::all())
        ids.push_back(provider.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"anthropic", "openai", "gemini", "meta", "local", "custom",
                                             "claudeCLI", "echo"}));
    for (const auto& provider : Provider::all()) {
        SCOPED_TRACE(provider.id);
        EXPECT_EQ(provider.usesKeychain(), provider.needsKey);
        // The two flavors without a default address are exactly claudeCLI and echo; an entry of
        // another flavor with an empty address fails here.
        EXPECT_EQ(provider.defaultBaseURL.empty(), provider.flavor == Provider::Flavor::claudeCLI ||
                                                       provider.flavor == Provider::Flavor::echo);
        if (!provider.defaultBaseURL.empty()) {
            // rfind with position 0 can match only at the start, so this is a "starts with" test.
            // The local entry must be plain http on the loopback address; the others with an
            // address must use https.
            EXPECT_EQ(
                provider.defaultBaseURL.rfind(provider.id == "local" ? "http://127.0.0.1:" : "https://", 0),
                0U);
        }
        // keySource tells the user where to get a key, so it has to be filled in exactly when a
        // key is needed.
        EXPECT_EQ(provider.keySource.empty(), !provider.needsKey);
    }
}

TEST(Provider, TheCatalogSaysToTheUserExactlyThis) {
    struct Row {
        std::string id;
        std::string name;
        std::string note;
        std::string keySource;
        bool needsKey;
        bool editableBaseURL;
        std::string defaultBaseURL;
        std::string keyVariable;
    };
    const std::vector<Row> rows = {
        {"anthropic", "Claude", "La mejor calidad para subtítulos. Se paga por uso.", "console.anthropic.com",
         true, false, "https://api.anthropic.com/v1", "ANTHROPIC_API_KEY"},
        {"openai", "ChatGPT (OpenAI)", "Los modelos GPT. Se paga por uso.", "platform.openai.com/api-keys",
         true, false, "https://api.openai.com/v1", "OPENAI_API_KEY"},
        {"gemini", "Google Gemini", "Tiene un nivel gratuito generoso, útil para películas largas.",
         "aistudio.google.com/apikey", true, false, "https://generativelanguage.googleapis.com/v1beta",
         "GEMINI_API_KEY"},
        {"meta", "Meta Llama",
         "Los modelos Llama de Meta. Ojo: Meta AI, el asistente de WhatsApp e Instagram, no tiene API pública; "
         "esto es la API de Llama, que es lo que Meta sí ofrece para conectar.",
         "llama.developer.meta.com", true, false, "https://api.llama.com/v1", "LLAMA_API_KEY"},
        {"local", "Modelo local", PlatformWords::localProviderNote(), "", false, true,
         "http://127.0.0.1:11434/v1", ""},
        {"custom", "Otro servicio",
         "Cualquier servicio que hable el formato de OpenAI: OpenRouter, Groq, DeepSeek, Mistral, Together, xAI "
         "y otros.",
         "el panel del servicio que uses", true, true, "https://openrouter.ai/api/v1", "OPENROUTER_API_KEY"},
        {"claudeCLI", "Claude Code (CLI)", PlatformWords::claudeCLINote(), "", false, false, "", ""},
        {"echo", "Prueba (no traduce)",
         "Antepone «[ES]» a cada línea. Sirve para probar todo el proceso sin gastar nada.", "", false, false,
         "", ""},
    };
    // Must be an ASSERT: the loop indexes Provider::all() up to rows.size(), and a shorter
    // catalogue would be read past its end.
    ASSERT_EQ(rows.size(), Provider::all().size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const Provider& provider = Provider::all()[i];
        SCOPED_TRACE(row.id);
        EXPECT_EQ(provider.id, row.id);
        EXPECT_EQ(provider.name, row.name);
        EXPECT_EQ(provider.note, row.note);
        EXPECT_EQ(provider.keySource, row.keySource);
        EXPECT_EQ(provider.needsKey, row.needsKey);
        EXPECT_EQ(provider.editableBaseURL, row.editableBaseURL);
        EXPECT_EQ(provider.defaultBaseURL, row.defaultBaseURL);
        EXPECT_EQ(provider.keyVariable, row.keyVariable);
    }
}

TEST(Provider, ThePresetsOfferTheseAddressesAndHints) {
    using Preset = Provider::Preset;
    const std::vector<std::pair<const Provider*, std::vector<Preset>>> rows = {
        {&Provider::custom(),
         {{"openrouter", "OpenRouter", "https://openrouter.ai/api/v1",
           "Un solo lugar para modelos de muchos proveedores"},
          {"groq", "Groq", "https://api.groq.com/openai/v1", "Muy rápido; sirve para películas largas"},
          {"deepseek", "DeepSeek", "https://api.deepseek.com/v1", "Económico"},
          {"mistral", "Mistral", "https://api.mistral.ai/v1", ""},
          {"together", "Together", "https://api.together.xyz/v1", ""},
          {"xai", "xAI (Grok)", "https://api.x.ai/v1", ""}}},
        {&Provider::local(),
         {{"ollama", "Ollama", "http://127.0.0.1:11434/v1", PlatformWords::ollamaHint()},
          {"lmstudio", "LM Studio", "http://127.0.0.1:1234/v1", "Activá el servidor en la pestaña Developer"},
          {"llamacpp", "llama.cpp", "http://127.0.0.1:8080/v1", "«llama-server -m modelo.gguf»"}}},
    };
    // Comparing whole vectors also checks the number and order of the presets, and a failure
    // prints the provider's id.
    for (const auto& [provider, presets] : rows)
        EXPECT_EQ(provider->presets(), presets) << provider->id;
}

TEST(Provider, ByIDIsExactAndFallsBackToClaude) {
    EXPECT_EQ(Provider::byID("gemini"), Provider::gemini());
    // The match is case-sensitive, and an unknown id gives Claude instead of an error, so a caller
    // can't tell a misspelt id from a real "anthropic" by the result.
    EXPECT_EQ(Provider::byID("GEMINI"), Provider::claude());
    EXPECT_EQ(Provider::byID(""), Provider::claude());
    // Claude has a base address, so by the first test its flavor can't be claudeCLI; this shows
    // that the id found its own entry and not the fallback.
    EXPECT_EQ(Provider::byID("claudeCLI").flavor, Provider::Flavor::claudeCLI);
}

TEST(Provider, OnlyCustomAndLocalOfferPresets) {
    EXPECT_EQ(Provider::custom().presets().size(), 6U);
    // The first preset has to repeat the default address: OpenRouter's for custom, and Ollama's on
    // port 11434 for local.
    EXPECT_EQ(Provider::custom().presets().front().baseURL, Provider::custom().defaultBaseURL);
    EXPECT_EQ(Provider::local().presets().size(), 3U);
    EXPECT_EQ(Provider::local().presets().front().baseURL, Provider::local().defaultBaseURL);
    for (const auto& provider : Provider::all())
        if (provider.id != "custom" && provider.id != "local") {
            EXPECT_TRUE(provider.presets().empty()) << provider.id;
        }
}

TEST(Provider, FlavorRawValuesRoundTrip) {
    // Two flavors sharing one raw name would fail here, because one of them would come back as the
    // other.
    for (const auto& provider : Provider::all())
        EXPECT_EQ(flavorFromRaw(rawValue(provider.flavor)), provider.flavor);
    // Unlike byID there is no fallback: an unknown spelling gives a result that tests false.
    EXPECT_FALSE(flavorFromRaw("Anthropic"));
}

} // namespace
} // namespace TalvoKit
