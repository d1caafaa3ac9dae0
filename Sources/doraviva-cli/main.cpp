#include "doraviva-cli/EngineCommands.h"
#include "doraviva-cli/KeyCommand.h"
#include "doraviva-cli/TracksCommand.h"
#include "doraviva-cli/TranslateCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app("DoravIVA: agrega una pista de subtítulos en español a un video.", "doraviva-cli");
    app.require_subcommand(1);
    app.set_help_flag("-h,--help", "Muestra esta ayuda");
    DoravIVA::TracksCommand tracks(app);
    DoravIVA::TranslateCommand translate(app);
    DoravIVA::KeyCommand key(app);
    DoravIVA::EngineCommands engines(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        std::cerr << "doraviva-cli: " << error.what() << "\nProbá «doraviva-cli --help».\n";
        return 2;
    }
    if (app.got_subcommand("translate"))
        return translate.run();
    if (app.got_subcommand("key"))
        return key.run();
    if (app.got_subcommand("check") || app.got_subcommand("models"))
        return engines.run();
    return tracks.run();
}
