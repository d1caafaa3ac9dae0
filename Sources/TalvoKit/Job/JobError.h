#pragma once

#include "TalvoKit/Platform/Error.h"

#include <filesystem>
#include <string>

namespace TalvoKit {

/// The job's own refusals, each a reason the user can act on.
class JobError : public Error {
public:
    enum class Kind {
        noSourceTrack,
        bitmapOnly,
        noSubtitles,
        alreadySpanish,
        sameInputOutput,
        outputExists,
        outputBusy,
        incompleteOutput,
        outputFormat,
        unplayableSource
    };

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
    /// A subtitle file whose name says it is Spanish already ("Movie.es.srt").
    static JobError alreadySpanishByName() {
        return {Kind::alreadySpanish, "El nombre del archivo dice que ya está en español. Activá «Traducir "
                                      "igual» si querés traducirlo de todos modos."};
    }
    /// A subtitle output whose name does not end in the extension of the format written.
    static JobError outputFormat(const std::string& extension) {
        return {Kind::outputFormat, "El nombre de la salida tiene que terminar en " + extension +
                                        ", el formato del subtítulo que se escribe."};
    }
    /// A Spanish subtitle file that lies beside the video already ("Movie.es.srt").
    static JobError alreadySpanishBeside(const std::filesystem::path& file) {
        return {Kind::alreadySpanish, "Junto al video ya hay subtítulos en español: «" +
                                          file.filename().string() +
                                          "». Activá «Traducir igual» si querés hacerlo de todos modos."};
    }
    /// A file the user has at the output's name, which is replaced only when asked.
    static JobError outputExists(const std::filesystem::path& output) {
        return {Kind::outputExists, "Ya existe «" + output.string() + "». No lo reemplazo sin que lo pidas."};
    }
    static JobError sameInputOutput() {
        return {Kind::sameInputOutput, "La salida no puede ser el mismo archivo que la entrada."};
    }

    /// Another job, in this process or another, is writing the same output.
    static JobError outputBusy(const std::filesystem::path& output) {
        return {Kind::outputBusy, "Otra traducción está escribiendo «" + output.string() + "»."};
    }
    /// What was written lacks a part of what it should hold; `message` names the part.
    static JobError incompleteOutput(const std::string& message) { return {Kind::incompleteOutput, message}; }
    /// Subtitles whose untranslated form, written and read back as the translation will be,
    /// would not show what the source shows; `detail` names the first difference. Refused
    /// before anything is sent to the engine.
    static JobError unplayableSource(const std::string& detail) {
        return {
            Kind::unplayableSource,
            "Estos subtítulos no se pueden traducir tal como están: " + detail +
                ". No se envió nada al motor; corregí el archivo con un editor de subtítulos y probá de nuevo."};
    }

    Kind kind() const { return kind_; }

private:
    JobError(Kind kind, const std::string& message) : Error(message), kind_(kind) {}
    Kind kind_;
};

} // namespace TalvoKit
