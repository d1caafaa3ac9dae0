#pragma once

#include <string>
#include <system_error>

namespace TalvoKit {

/// A system call refused while a program was started or run: still a `std::system_error` for
/// the callers that catch one, but its `what()` is the whole message in Spanish, the system's
/// reason included ("No se pudo iniciar «ffmpeg»: el sistema no deja iniciar más procesos."),
/// because some callers show it as it is.
class ChildProcessError : public std::system_error {
public:
    /// `what` says what was being done, without a full stop.
    ChildProcessError(int error, const std::string& what);

    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

} // namespace TalvoKit
