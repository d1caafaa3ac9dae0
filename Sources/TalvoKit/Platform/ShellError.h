#pragma once

#include "TalvoKit/Platform/Error.h"

#include <cstdint>
#include <string>

namespace TalvoKit {

/// The process runner's error. `what()` is the Spanish description the user sees.
class ShellError : public Error {
public:
    enum class Kind { notFound, failed, unreadable };

    /// A program that is not installed.
    static ShellError notFound(const std::string& name);
    /// A program that ran and failed (or did not answer in time, with status -1).
    static ShellError failed(const std::string& name, int32_t status, const std::string& message);
    /// A program that ran and succeeded but whose report cannot be read; `message` says so whole.
    static ShellError unreadable(const std::string& name, const std::string& message);

    Kind kind() const { return kind_; }
    const std::string& name() const { return name_; }
    int32_t status() const { return status_; }
    const std::string& message() const { return message_; }

private:
    ShellError(Kind kind, std::string name, int32_t status, std::string message,
               const std::string& description);

    Kind kind_;
    std::string name_;
    int32_t status_;
    std::string message_;
};

} // namespace TalvoKit
