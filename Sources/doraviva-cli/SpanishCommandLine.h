#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <vector>

/// CLI11 writes its help and its refusals in English; here they are put in the user's words:
/// the checks the options use, the labels and type names of the help, and the message of every
/// parse error.
namespace DoravIVA::SpanishCommandLine {

/// A whole number from `lowest` to `highest`, both included.
CLI::Validator between(int lowest, int highest);

/// One of `choices`, which the help lists.
CLI::Validator oneOf(std::vector<std::string> choices);

/// Spanish labels, groups and type names for `app` and every command below it, once every
/// option has been added.
void translateHelp(CLI::App& app);

/// What `error`, met while `app` read the arguments, means; `arguments` are those given, without
/// the program's name.
std::string message(const CLI::ParseError& error, const CLI::App& app,
                    const std::vector<std::string>& arguments);

} // namespace DoravIVA::SpanishCommandLine
