// The success bodies of every HTTP engine, answers and model listings: any bytes are read or
// refused with a JSON error or the product's own error.
#include "FuzzSupport.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/AnthropicBackend.h"
#include "TalvoKit/Translate/Engines/GeminiBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <algorithm>
#include <nlohmann/json.hpp>

using namespace TalvoKit;

namespace {

template <typename Read> void answer(Read read, std::string_view body) {
    try {
        const std::string text = read(body).text;
        Fuzz::check(!Text::trimmed(text).empty(), "an answer is never blank");
    } catch (const TranslationError&) {
    } catch (const nlohmann::json::exception&) {
    }
}

template <typename Read> void models(Read read, std::string_view body) {
    try {
        const std::vector<std::string> identifiers = read(body);
        Fuzz::check(std::is_sorted(identifiers.begin(), identifiers.end()), "models in code-point order");
    } catch (const nlohmann::json::exception&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view body = Fuzz::text(data, size);
    answer(AnthropicBackend::answerFrom, body);
    // A local server's answer and a cloud service's are read with the same care.
    for (const bool local : {true, false})
        answer([local](std::string_view text) { return OpenAICompatibleBackend::answerFrom(text, local); },
               body);
    answer(GeminiBackend::answerFrom, body);
    models(AnthropicBackend::modelsFrom, body);
    models(OpenAICompatibleBackend::modelsFrom, body);
    models(GeminiBackend::modelsFrom, body);
    return 0;
}
