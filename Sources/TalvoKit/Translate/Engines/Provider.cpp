/*
 * Keeps the fixed table of translation services and the lookups that lead into it. The table is a
 * function-local static, built once in a thread-safe way, and the lookups return references into
 * that one array. Named accessors find their entry by position while byID compares ids, so the
 * order of the entries matters: moving one changes what the accessors return and which entry is
 * the fallback. presets offers alternative addresses for two of the entries, and rawValue and
 * flavorFromRaw turn the engine kind into text and back.
 */
#include "TalvoKit/Translate/Engines/Provider.h"

#include "TalvoKit/Platform/PlatformWords.h"

#include <algorithm>

namespace TalvoKit {

// NOLINTNEXTLINE(readability-function-size): the catalog is one table of data, not steps
const std::array<Provider, 8>& Provider::all() {
    // Built on first use, so that no static initialisation elsewhere can see it half made.
    static const std::array<Provider, 8> catalog = {
        Provider{
            .id = "anthropic",
            .name = "Claude",
            .flavor = Flavor::anthropic,
            .defaultBaseURL = "https://api.anthropic.com/v1",
            .needsKey = true,
            .keySource = "console.anthropic.com",
            .keyVariable = "ANTHROPIC_API_KEY",
            .note = "La mejor calidad para subtítulos. Se paga por uso.",
            .symbol = "cloud",
            .editableBaseURL = false,
        },
        Provider{
            .id = "openai",
            .name = "ChatGPT (OpenAI)",
            .flavor = Flavor::openAICompatible,
            .defaultBaseURL = "https://api.openai.com/v1",
            .needsKey = true,
            .keySource = "platform.openai.com/api-keys",
            .keyVariable = "OPENAI_API_KEY",
            .note = "Los modelos GPT. Se paga por uso.",
            .symbol = "bubble.left.and.text.bubble.right",
            .editableBaseURL = false,
        },
        Provider{
            .id = "gemini",
            .name = "Google Gemini",
            .flavor = Flavor::gemini,
            .defaultBaseURL = "https://generativelanguage.googleapis.com/v1beta",
            .needsKey = true,
            .keySource = "aistudio.google.com/apikey",
            .keyVariable = "GEMINI_API_KEY",
            .note = "Tiene un nivel gratuito generoso, útil para películas largas.",
            .symbol = "sparkles",
            .editableBaseURL = false,
        },
        Provider{
            .id = "meta",
            .name = "Meta Llama",
            .flavor = Flavor::openAICompatible,
            .defaultBaseURL = "https://api.llama.com/v1",
            .needsKey = true,
            .keySource = "llama.developer.meta.com",
            .keyVariable = "LLAMA_API_KEY",
            .note =
                "Los modelos Llama de Meta. Ojo: Meta AI, el asistente de WhatsApp e Instagram, no tiene API pública; esto es la API de Llama, que es lo que Meta sí ofrece para conectar.",
            .symbol = "l.square",
            .editableBaseURL = false,
        },
        Provider{
            .id = "local",
            .name = "Modelo local",
            .flavor = Flavor::openAICompatible,
            .defaultBaseURL = "http://127.0.0.1:11434/v1",
            .needsKey = false,
            .keySource = "",
            .keyVariable = "",
            .note = PlatformWords::localProviderNote(),
            .symbol = "desktopcomputer",
            .editableBaseURL = true,
        },
        Provider{
            .id = "custom",
            .name = "Otro servicio",
            .flavor = Flavor::openAICompatible,
            .defaultBaseURL = "https://openrouter.ai/api/v1",
            .needsKey = true,
            .keySource = "el panel del servicio que uses",
            .keyVariable = "OPENROUTER_API_KEY",
            .note =
                "Cualquier servicio que hable el formato de OpenAI: OpenRouter, Groq, DeepSeek, Mistral, Together, xAI y otros.",
            .symbol = "globe",
            .editableBaseURL = true,
        },
        Provider{
            .id = "claudeCLI",
            .name = "Claude Code (CLI)",
            .flavor = Flavor::claudeCLI,
            .defaultBaseURL = "",
            .needsKey = false,
            .keySource = "",
            .keyVariable = "",
            .note = PlatformWords::claudeCLINote(),
            .symbol = "terminal",
            .editableBaseURL = false,
        },
        Provider{
            .id = "echo",
            .name = "Prueba (no traduce)",
            .flavor = Flavor::echo,
            .defaultBaseURL = "",
            .needsKey = false,
            .keySource = "",
            .keyVariable = "",
            .note = "Antepone «[ES]» a cada línea. Sirve para probar todo el proceso sin gastar nada.",
            .symbol = "testtube.2",
            .editableBaseURL = false,
        },
    };
    // The reference stays valid until static destruction, so callers may hold on to it. The notes
    // taken from PlatformWords are read once, while the table is being built.
    return catalog;
}

// Nothing checks these fixed positions against the ids, so inserting, removing or moving an entry
// in the table must be matched in the accessors.
const Provider& Provider::claude() {
    return all()[0];
}
const Provider& Provider::openAI() {
    return all()[1];
}
const Provider& Provider::gemini() {
    return all()[2];
}
// The id at this position is "meta": byID("metaLlama") matches nothing and yields the first entry.
const Provider& Provider::metaLlama() {
    return all()[3];
}
const Provider& Provider::local() {
    return all()[4];
}
const Provider& Provider::custom() {
    return all()[5];
}
const Provider& Provider::claudeCLI() {
    return all()[6];
}
// This is the last slot of an array whose size is part of its type. Dropping an entry without
// changing the 8 would leave a default-made Provider with an empty id here.
const Provider& Provider::echo() {
    return all()[7];
}

// The choice goes by id, not by flavor: "openai" and "meta" share the flavor of the two entries
// below but get no presets.
std::vector<Provider::Preset> Provider::presets() const {
    if (id == "custom")
        return {
            {"openrouter", "OpenRouter", "https://openrouter.ai/api/v1",
             "Un solo lugar para modelos de muchos proveedores"},
            {"groq", "Groq", "https://api.groq.com/openai/v1", "Muy rápido; sirve para películas largas"},
            {"deepseek", "DeepSeek", "https://api.deepseek.com/v1", "Económico"},
            {"mistral", "Mistral", "https://api.mistral.ai/v1", ""},
            {"together", "Together", "https://api.together.xyz/v1", ""},
            {"xai", "xAI (Grok)", "https://api.x.ai/v1", ""},
        };
    // The first address repeats the default address of the "local" entry in the table, as the
    // first one above does for "custom", so each pair has to be changed together.
    if (id == "local")
        return {
            {"ollama", "Ollama", "http://127.0.0.1:11434/v1", PlatformWords::ollamaHint()},
            {"lmstudio", "LM Studio", "http://127.0.0.1:1234/v1",
             "Activá el servidor en la pestaña Developer"},
            {"llamacpp", "llama.cpp", "http://127.0.0.1:8080/v1", "«llama-server -m modelo.gguf»"},
        };
    return {};
}

// The match is exact and case-sensitive: "OpenAI" does not find "openai" and gives the first
// entry. A caller that must tell a match from the fallback has to compare the returned id.
const Provider& Provider::byID(std::string_view id) {
    const auto& catalog = all();
    const auto* const found =
        std::find_if(catalog.begin(), catalog.end(), [&](const Provider& p) { return p.id == id; });
    return found == catalog.end() ? catalog.front() : *found;
}

// The views point at string literals, so they never dangle. The texts name engines, not providers:
// "openAICompatible" stands for four catalog entries and is no id for byID.
std::string_view rawValue(Provider::Flavor flavor) {
    // Without a default case, a compiler that checks switches over enums can report an enumerator
    // that has no text yet.
    switch (flavor) {
    case Provider::Flavor::anthropic:
        return "anthropic";
    case Provider::Flavor::openAICompatible:
        return "openAICompatible";
    case Provider::Flavor::gemini:
        return "gemini";
    case Provider::Flavor::claudeCLI:
        return "claudeCLI";
    case Provider::Flavor::echo:
        return "echo";
    }
    // Reached only by a value outside the enumerators, such as one made by a cast.
    return "anthropic";
}

std::optional<Provider::Flavor> flavorFromRaw(std::string_view raw) {
    // Comparing through rawValue keeps the texts in one place, but a new enumerator must also join
    // this list, or its text would be written and never read back.
    for (const auto flavor : {Provider::Flavor::anthropic, Provider::Flavor::openAICompatible,
                              Provider::Flavor::gemini, Provider::Flavor::claudeCLI, Provider::Flavor::echo})
        if (rawValue(flavor) == raw)
            return flavor;
    // Unlike byID, an unknown text is reported to the caller and not replaced by a default.
    return std::nullopt;
}

} // namespace TalvoKit
