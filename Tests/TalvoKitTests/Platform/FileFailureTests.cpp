/*
 * Checks the Spanish sentences that file and system failures turn into, and the reverse step that
 * recovers an errno value from a program's output. The first test hands describe a bare errno with
 * a path and the kind of access, the last hands it exceptions, and both compare whole sentences,
 * so changing one word of the user's text means changing it here too. Nothing touches the disk:
 * the paths are only words to be quoted.
 */
#include "TalvoKit/Platform/FileFailure.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <new>
#include <system_error>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using FileFailure::Access;

TEST(FileFailure, EveryPlatformErrorIsToldInSpanishAboutTheUsersFile) {
    const fs::path file = "/videos/Movie.es.mkv";
    // NOLINTNEXTLINE(modernize-avoid-c-arrays): a table of cases, read in place
    const struct {
        int error;
        // The access matters beyond the verb: ENOENT while reading means the file itself is
        // missing, while for writing it means the folder that would hold it is.
        Access access;
        std::string message;
    } cases[] = {
        {ENOSPC, Access::writing, "No queda espacio en el disco para escribir «/videos/Movie.es.mkv»."},
        {EDQUOT, Access::writing, "No queda espacio en el disco para escribir «/videos/Movie.es.mkv»."},
        {EACCES, Access::writing, "No tenés permiso para escribir «/videos/Movie.es.mkv»."},
        {EACCES, Access::reading, "No tenés permiso para leer «/videos/Movie.es.mkv»."},
        {EROFS, Access::writing,
         "«/videos/Movie.es.mkv» está en un disco de solo lectura: no se puede escribir ahí."},
        {ENAMETOOLONG, Access::writing,
         "El nombre «/videos/Movie.es.mkv» es demasiado largo para el sistema de archivos."},
        {ENOMEM, Access::reading, "No alcanzó la memoria para leer «/videos/Movie.es.mkv»."},
        {ENOENT, Access::reading, "No existe «/videos/Movie.es.mkv»."},
        {ENOENT, Access::writing, "No existe la carpeta donde iría «/videos/Movie.es.mkv»."},
        {EIO, Access::writing, "El disco dio un error de lectura o escritura con «/videos/Movie.es.mkv»."},
        {EEXIST, Access::writing, "Ya existe «/videos/Movie.es.mkv»."},
        {ELOOP, Access::reading,
         "«/videos/Movie.es.mkv» es un enlace simbólico o lleva a un ciclo de enlaces; no lo sigo."},
        {ETXTBSY, Access::writing, "No pude escribir «/videos/Movie.es.mkv» (error del sistema 26)."},
    };
    // The errno is streamed after each check because the rows share one assertion, and it tells
    // which row failed. ETXTBSY, the last row, stands for codes without a sentence of their own:
    // it falls back to the bare number, 26 on Linux.
    for (const auto& each : cases)
        EXPECT_EQ(FileFailure::describe(each.error, file, each.access), each.message) << each.error;
}

TEST(FileFailure, TellsTheSystemErrorInAProgramsLastWords) {
    // The text before the system's words holds colons, slashes and digits of its own, and must not
    // hide the match.
    EXPECT_EQ(FileFailure::errorSaidIn("[matroska] /proc/1/fd/7/out.mkv: No space left on device"), ENOSPC);
    EXPECT_EQ(FileFailure::errorSaidIn("av_interleaved_write_frame(): Read-only file system"), EROFS);
    // A message that is not about a system error must give no value rather than a wrong errno.
    EXPECT_EQ(FileFailure::errorSaidIn("Invalid data found when processing input"), std::nullopt);
}

TEST(FileFailure, PlatformExceptionsLoseTheirCppWords) {
    // The exception carries a path and a code but no access, yet the sentence must equal the one
    // for writing.
    const fs::filesystem_error full("filesystem error: cannot write", "/videos/out.srt",
                                    std::error_code(ENOSPC, std::generic_category()));
    EXPECT_EQ(FileFailure::describe(full), "No queda espacio en el disco para escribir «/videos/out.srt».");
    EXPECT_EQ(FileFailure::describe(std::bad_alloc()), "No alcanzó la memoria para terminar el trabajo.");
    // A thread that could not start ends its words in the system's English.
    EXPECT_EQ(FileFailure::describe(std::system_error(EAGAIN, std::generic_category())),
              "El sistema no dejó seguir: el sistema no deja iniciar más procesos.");
    // The "pipe" prefix becomes part of what(), and must not reach the user.
    EXPECT_EQ(FileFailure::describe(std::system_error(EMFILE, std::system_category(), "pipe")),
              "El sistema no dejó seguir: el sistema no deja abrir más archivos.");
    EXPECT_EQ(FileFailure::describe(Error("Un mensaje propio.")), "Un mensaje propio.")
        << "ours pass unchanged";
}

} // namespace
} // namespace TalvoKit
