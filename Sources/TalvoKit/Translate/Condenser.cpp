#include "TalvoKit/Translate/Condenser.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Subtitles/ReadingSpeed.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <algorithm>

namespace TalvoKit {
namespace {

/// Every tag and placeholder of a text, sorted: what a shortened cue must still hold.
std::vector<std::string> markupOf(const std::string& text) {
    static const Regex markup("<[^<>]*>|" + std::string(AssText::placeholderPattern));
    std::vector<std::string> found;
    for (const auto& match : markup.allMatches(text))
        found.emplace_back(match.text());
    std::sort(found.begin(), found.end());
    return found;
}

} // namespace

Condenser::Condenser(std::shared_ptr<const TranslationBackend> backend, SpanishVariant variant, int batchSize)
    : backend_(std::move(backend)), variant_(variant),
      batchSize_(static_cast<std::size_t>(std::max(batchSize, 1))) {}

std::string Condenser::systemPrompt() const {
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    const std::vector<std::string> lines = {
        "Sos un editor de subtítulos en español. Acortás subtítulos ya traducidos para que se puedan leer en el tiempo que están en pantalla.",
        "",
        "REGLAS ABSOLUTAS:",
        "1. Devolvé EXACTAMENTE la misma cantidad de bloques, con los mismos marcadores #@#N#@# en el mismo orden, cada marcador solo en su propia línea.",
        "2. Cada bloque tiene un máximo de caracteres, sin contar etiquetas ni saltos de línea: no lo pases.",
        "3. Mantené el sentido y el tono. Sacá lo que sobra (muletillas, repeticiones, lo que se entiende por la imagen) antes que lo importante.",
        "4. Conservá tal cual las marcas de la forma ⟪0⟫, ⟪1⟫, las etiquetas HTML (<i>, </i>, <b>, <font ...>) y los guiones de diálogo iniciales.",
        "5. No agregues comentarios, encabezados, explicaciones ni comillas. Solo los bloques acortados.",
        "",
        "- Registro: " + std::string(registerText(variant_)) + ".",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    return Text::joined(lines, "\n");
}

std::string Condenser::prompt(const std::vector<Cue>& cues) {
    const std::string n = std::to_string(cues.size());
    std::string text = "Acortá los siguientes " + n + " bloques. Máximo de caracteres de cada uno:\n";
    std::vector<std::pair<long long, std::string>> blocks;
    for (std::size_t k = 0; k < cues.size(); ++k) {
        text += "- Bloque " + std::to_string(k + 1) + ": " + std::to_string(cues[k].budget) + "\n";
        blocks.emplace_back(static_cast<long long>(k + 1), cues[k].text);
    }
    return text + "Devolvé los " + n + " bloques con sus marcadores #@#N#@#, nada más.\n\n" +
           std::string(BlockProtocol::header) + "\n" + BlockProtocol::build(blocks);
}

bool Condenser::acceptable(const std::string& original, const std::string& shortened) {
    return !Text::trimmed(shortened).empty() &&
           ReadingSpeed::characters(shortened) < ReadingSpeed::characters(original) &&
           markupOf(shortened) == markupOf(original);
}

Condenser::Result Condenser::condense(const std::vector<Cue>& cues, const std::stop_token& stop) const {
    Result result;
    result.shortened.resize(cues.size());
    const std::string system = systemPrompt();
    for (std::size_t first = 0; first < cues.size(); first += batchSize_) {
        const std::vector<Cue> batch(
            cues.begin() + static_cast<std::ptrdiff_t>(first),
            cues.begin() + static_cast<std::ptrdiff_t>(std::min(first + batchSize_, cues.size())));
        TranslationBackend::Reply answer;
        try {
            answer = backend_->reply(system, prompt(batch), stop);
        } catch (const TranslationError& failure) {
            if (stop.stop_requested())
                throw;
            result.warnings.push_back("No pude acortar " + std::to_string(batch.size()) +
                                      " subtítulos muy rápidos (" + failure.message() + ")");
            continue;
        }
        result.tokens += answer.usage;
        const auto blocks = BlockProtocol::split(answer.text);
        for (std::size_t k = 0; k < batch.size(); ++k) {
            const auto block = blocks.find(static_cast<long long>(k + 1));
            if (block != blocks.end() && acceptable(batch[k].text, block->second))
                result.shortened[first + k] = block->second;
        }
    }
    return result;
}

} // namespace TalvoKit
