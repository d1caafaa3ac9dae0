#include "doraviva-cli/EngineCommands.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/Engines/ModelDiscovery.h"
#include "doraviva-cli/InterruptWatcher.h"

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

int EngineCommands::run() const {
    return check_->parsed() ? check() : models();
}

int EngineCommands::check() const {
    std::stop_source stop;
    const InterruptWatcher interrupts(stop);
    try {
        const auto backend = checkEngine_->configuration(Preferences()).makeBackend();
        backend->preflight(stop.get_token());
        std::cout << backend->label() << " respondió correctamente. Todo listo.\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << (interrupts.interrupted() ? CancellationError().what() : error.what()) << "\n";
        return interrupts.interrupted() ? 130 : 1;
    }
}

int EngineCommands::models() const {
    std::stop_source stop;
    const InterruptWatcher interrupts(stop);
    try {
        const auto configuration = modelsEngine_->configuration(Preferences());
        const auto found = ModelDiscovery::list(configuration.provider, configuration.apiKey,
                                                configuration.baseURL, stop.get_token());
        if (found.empty())
            std::cerr << configuration.provider.name << " no ofrece una lista de modelos.\n";
        for (const auto& model : found)
            std::cout << model << "\n";
        return 0;
    } catch (const std::exception& error) {
        std::cerr << (interrupts.interrupted() ? CancellationError().what() : error.what()) << "\n";
        return interrupts.interrupted() ? 130 : 1;
    }
}

} // namespace DoravIVA
