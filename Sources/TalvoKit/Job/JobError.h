#pragma once

#include "TalvoKit/Platform/Error.h"

#include <string>

namespace TalvoKit {

/// The job's own refusals, each a reason the user can act on.
class JobError : public Error {
public:
    enum class Kind { noSourceTrack, bitmapOnly, noSubtitles, alreadySpanish, sameInputOutput };

    static JobError noSourceTrack(const std::string& message) { return {Kind::noSourceTrack, message}; }
    static JobError bitmapOnly(const std::string& message) { return {Kind::bitmapOnly, message}; }
    static JobError noSubtitles() {
        return {Kind::noSubtitles,
                "El archivo no tiene ninguna pista de subtítulos, no hay nada que traducir."};
    }
    static JobError alreadySpanish() {
        return {
            Kind::alreadySpanish,
            "El archivo ya tiene subtítulos en español. Activá «Traducir igual» si querés hacerlo de todos modos."};
    }
    static JobError sameInputOutput() {
        return {Kind::sameInputOutput, "La salida no puede ser el mismo archivo que la entrada."};
    }

    Kind kind() const { return kind_; }

private:
    JobError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind_;
};

} // namespace TalvoKit
