/*
 * Maps job stages to their Spanish labels and back; the reverse lookup compares against the
 * forward mapping, so the two cannot drift apart.
 */
#include "TalvoKit/Job/JobStage.h"

namespace TalvoKit {

std::string_view label(JobStage stage) {
    switch (stage) {
    case JobStage::analyzing:
        return "Analizando el archivo";
    case JobStage::extracting:
        return "Extrayendo la pista";
    case JobStage::checking:
        return "Verificando el motor de traducción";
    case JobStage::translating:
        return "Traduciendo";
    case JobStage::rebuilding:
        return "Reconstruyendo el subtítulo";
    case JobStage::stripping:
        return "Quitando descripciones de sonido";
    case JobStage::muxing:
        return "Escribiendo el MKV";
    case JobStage::writing:
        return "Escribiendo el subtítulo";
    case JobStage::verifying:
        return "Verificando el resultado";
    case JobStage::done:
        return "Listo";
    }
    // Reached only by a value outside the enum, since each enumerator returns above.
    return "";
}

std::optional<JobStage> jobStageFromLabel(std::string_view text) {
    // An empty text gives none, because no listed stage has an empty label.
    for (const JobStage stage : allJobStages)
        if (label(stage) == text)
            return stage;
    return std::nullopt;
}

} // namespace TalvoKit
