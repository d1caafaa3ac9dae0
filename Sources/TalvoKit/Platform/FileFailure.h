#pragma once

#include "TalvoKit/Platform/Error.h"

#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

/// The system's failures told in the user's words: about the file they named (never a hidden
/// staging name, never a C++ or system word), in Spanish.
namespace TalvoKit::FileFailure {

/// What was being done to the file when the system refused.
enum class Access { reading, writing };

/// The message for the system error `error` (an errno value) met while `access`-ing `file`:
/// "No queda espacio en el disco para escribir «Movie.es.mkv»." and the like.
std::string describe(int error, const std::filesystem::path& file, Access access);

/// The system's reason for the error `error` (an errno value) as a Spanish clause, for a
/// message that names its own object: "el sistema no deja abrir más archivos".
std::string reason(int error);

/// Throws `Error` with `describe`'s message.
[[noreturn]] void raise(int error, const std::filesystem::path& file, Access access);

/// The system error that a program's own words report (ffmpeg ends its lines with the system's
/// text: "…: No space left on device"), for the errors `describe` words for a written file; none
/// when it reports none of them.
std::optional<int> errorSaidIn(std::string_view programOutput);

/// Any error's message as the user should read it: a platform error (file system, system call,
/// memory) in Spanish, every other error's own `what()`.
std::string describe(const std::exception& error);

} // namespace TalvoKit::FileFailure
