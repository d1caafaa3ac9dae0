#include "TalvoKit/Platform/ShellError.h"

#include "TalvoKit/Platform/PlatformWords.h"

namespace TalvoKit {

ShellError::ShellError(Kind kind, std::string name, int32_t status, std::string message,
                       const std::string& description)
    : Error(description), kind_(kind), name_(std::move(name)), status_(status), message_(std::move(message)) {
}

ShellError ShellError::notFound(const std::string& name) {
    return {Kind::notFound, name, 0, {}, PlatformWords::programNotFound(name)};
}

ShellError ShellError::failed(const std::string& name, int32_t status, const std::string& message) {
    return {Kind::failed, name, status, message,
            name + " falló (código " + std::to_string(status) + "):\n" + message};
}

ShellError ShellError::unreadable(const std::string& name, const std::string& message) {
    return {Kind::unreadable, name, 0, message, message};
}

} // namespace TalvoKit
