/*
 * Runs the two commands that talk to an engine without translating anything. The constructor gives
 * each its own set of engine flags; after parsing, `run` picks the command, which lays its flags
 * over the stored settings, calls the engine and prints the result. Exceptions from either command
 * end in `failed`, which turns them into status 1.
 */
#include "doraviva-cli/EngineCommands.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/Engines/ModelDiscovery.h"
#include "doraviva-cli/InterruptWatcher.h"
#include "doraviva-cli/TerminalText.h"

#include <CLI/CLI.hpp>
#include <iostream>

namespace DoravIVA {
using namespace TalvoKit;

EngineCommands::EngineCommands(CLI::App& app) {
    check_ = app.add_subcommand("check", "Prueba la conexión con el motor de traducción.");
    checkEngine_ = std::make_unique<EngineOptions>(*check_);
    models_ = app.add_subcommand("models", "Lista los modelos que ofrece el motor.");
    modelsEngine_ = std::make_unique<EngineOptions>(*models_);
}

using TerminalText::shown;

namespace {

int failed(const InterruptWatcher& interrupts, const std::exception& error) {
    // With the output closed the program ends quietly. After a signal the cancellation text
    // replaces `error`, which may only describe how the request broke off.
    if (!interrupts.outputClosed())
        std::cerr << shown(interrupts.interrupted() ? CancellationError().what() : error.what()) << "\n";
    return 1;
}

} // namespace

int EngineCommands::run(InterruptWatcher& interrupts, const std::stop_token& stop) const {
    // Anything but `check` counts as `models`, so call this only once one of the two was parsed.
    return check_->parsed() ? check(interrupts, stop) : models(interrupts, stop);
}

int EngineCommands::check(InterruptWatcher& interrupts, const std::stop_token& stop) const {
    try {
        const auto backend = checkEngine_->configuration(Preferences()).makeBackend();
        backend->preflight(stop);
        std::cout << shown(backend->label()) << " respondió correctamente. Todo listo.\n";
        // Flushing here lets a closed pipe be noticed before returning: `exitStatus` then makes
        // 141 (128 + 13, SIGPIPE) of the 0.
        interrupts.flushOutput();
        return 0;
    } catch (const std::exception& error) {
        return failed(interrupts, error);
    }
}

int EngineCommands::models(InterruptWatcher& interrupts, const std::stop_token& stop) const {
    try {
        const auto configuration = modelsEngine_->configuration(Preferences());
        const auto found =
            ModelDiscovery::list(configuration.provider, configuration.apiKey, configuration.baseURL, stop);
        // Goes to standard error, so that standard output carries model names only; an empty list
        // still counts as success.
        if (found.empty())
            std::cerr << configuration.provider.name << " no ofrece una lista de modelos.\n";
        for (const auto& model : found)
            std::cout << shown(model) << "\n";
        interrupts.flushOutput();
        return 0;
    } catch (const std::exception& error) {
        return failed(interrupts, error);
    }
}

} // namespace DoravIVA
