#include "TalvoKit/Platform/FileFailure.h"

#include "TalvoKit/Platform/ChildProcessError.h"

#include <array>
#include <cerrno>
#include <new>
#include <system_error>
#include <utility>

namespace TalvoKit::FileFailure {
namespace fs = std::filesystem;
namespace {

std::string quoted(const fs::path& file) {
    return "«" + file.string() + "»";
}

std::string verb(Access access) {
    return access == Access::reading ? "leer" : "escribir";
}

} // namespace

std::string describe(int error, const fs::path& file, Access access) {
    const std::string name = quoted(file);
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return "No queda espacio en el disco para escribir " + name + ".";
    case EACCES:
    case EPERM:
        return "No tenés permiso para " + verb(access) + " " + name + ".";
    case EROFS:
        return name + " está en un disco de solo lectura: no se puede escribir ahí.";
    case ENAMETOOLONG:
        return "El nombre " + name + " es demasiado largo para el sistema de archivos.";
    case ENOMEM:
        return "No alcanzó la memoria para " + verb(access) + " " + name + ".";
    case ENOENT:
        return access == Access::reading ? "No existe " + name + "."
                                         : "No existe la carpeta donde iría " + name + ".";
    case ENOTDIR:
        return "Una parte de la ruta de " + name + " no es una carpeta.";
    case EISDIR:
        return name + " es una carpeta, no un archivo.";
    case ELOOP:
        return name + " es un enlace simbólico o lleva a un ciclo de enlaces; no lo sigo.";
    case EEXIST:
        return "Ya existe " + name + ".";
    case EMFILE:
    case ENFILE:
        return "El sistema no deja abrir más archivos; no pude " + verb(access) + " " + name + ".";
    case EFBIG:
        return name + " quedaría más grande de lo que admite el sistema de archivos.";
    case EIO:
        return "El disco dio un error de lectura o escritura con " + name + ".";
    case EXDEV:
        return name + " está en otro disco que su carpeta temporal; no se pudo mover.";
    default:
        return "No pude " + verb(access) + " " + name + " (error del sistema " + std::to_string(error) + ").";
    }
}

std::string reason(int error) {
    switch (error) {
    case ENOMEM:
        return "no alcanzó la memoria";
    case EMFILE:
    case ENFILE:
        return "el sistema no deja abrir más archivos";
    case EAGAIN:
        return "el sistema no deja iniciar más procesos";
    case ENOENT:
        return "no existe";
    case EACCES:
    case EPERM:
        return "no tenés permiso";
    case ENOTDIR:
        return "una parte de la ruta no es una carpeta";
    case ENOEXEC:
        return "no es un programa que este sistema pueda ejecutar";
    case ENOSPC:
    case EDQUOT:
        return "no queda espacio en el disco";
    case EIO:
        return "el disco dio un error de lectura o escritura";
    default:
        return "error del sistema " + std::to_string(error);
    }
}

void raise(int error, const fs::path& file, Access access) {
    throw Error(describe(error, file, access));
}

std::optional<int> errorSaidIn(std::string_view programOutput) {
    // The C library's words, as a program started in the C locale prints them.
    static constexpr std::array<std::pair<std::string_view, int>, 9> said = {{
        {"No space left on device", ENOSPC},
        {"Disk quota exceeded", EDQUOT},
        {"Permission denied", EACCES},
        {"Operation not permitted", EPERM},
        {"Read-only file system", EROFS},
        {"File name too long", ENAMETOOLONG},
        {"Cannot allocate memory", ENOMEM},
        {"Input/output error", EIO},
        {"File too large", EFBIG},
    }};
    for (const auto& [words, error] : said)
        if (programOutput.find(words) != std::string_view::npos)
            return error;
    return std::nullopt;
}

std::string describe(const std::exception& error) {
    if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr)
        return "No alcanzó la memoria para terminar el trabajo.";
    if (const auto* files = dynamic_cast<const fs::filesystem_error*>(&error)) {
        // The operation's own words are C++'s; which way it went shows in the error alone.
        const bool reading = files->code().value() == ENOENT;
        return describe(files->code().value(), files->path1(), reading ? Access::reading : Access::writing);
    }
    // Ours word the whole message; the standard library's (a thread that could not start, say)
    // end in the system's English text, so only their code is kept.
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system != nullptr && dynamic_cast<const ChildProcessError*>(&error) == nullptr &&
        (system->code().category() == std::generic_category() ||
         system->code().category() == std::system_category()))
        return "El sistema no dejó seguir: " + reason(system->code().value()) + ".";
    return error.what();
}

} // namespace TalvoKit::FileFailure
