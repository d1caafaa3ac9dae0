#pragma once

#include <exception>
#include <filesystem>
#include <string>

/// The line said after a refusal whose message names a control of the application: on the
/// command line the user has a flag for it instead.
namespace DoravIVA::CommandLineAdvice {

/// The flag that mends `error` for `file`, as a sentence; empty when no flag does.
std::string forError(const std::exception& error, const std::filesystem::path& file);

} // namespace DoravIVA::CommandLineAdvice
