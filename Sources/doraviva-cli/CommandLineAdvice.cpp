/*
 * Picks the command-line flag that gets the user past a refusal, going by the exception's dynamic
 * type and then its kind; an error that matches nothing yields an empty string.
 */
#include "doraviva-cli/CommandLineAdvice.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

namespace DoravIVA::CommandLineAdvice {
using TalvoKit::JobError;
using TalvoKit::SubtitleError;

std::string forError(const std::exception& error, const std::filesystem::path& file) {
    if (const auto* subtitles = dynamic_cast<const SubtitleError*>(&error);
        subtitles != nullptr && subtitles->kind() == SubtitleError::Kind::unknownEncoding)
        return "En la línea de comandos: elegila con --encoding NOMBRE (por ejemplo, --encoding windows-1252).";
    const auto* refusal = dynamic_cast<const JobError*>(&error);
    // A `SubtitleError` of a kind other than `unknownEncoding` also gets this far, and ends here
    // unless it is a `JobError` too.
    if (refusal == nullptr)
        return {};
    switch (refusal->kind()) {
    case JobError::Kind::alreadySpanish:
        return "En la línea de comandos: agregá --force.";
    case JobError::Kind::outputExists:
        return "En la línea de comandos: agregá --overwrite para reemplazarlo, o elegí otro nombre con --output.";
    case JobError::Kind::noSourceTrack:
        return "En la línea de comandos: elegí la pista con --track N («doraviva-cli tracks " +
               file.string() + "» las lista).";
    // A kind added to `JobError` later lands here without advice until it gets a case of its own.
    default:
        return {};
    }
}

} // namespace DoravIVA::CommandLineAdvice
