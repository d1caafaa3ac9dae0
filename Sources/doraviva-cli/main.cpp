/*
 * Builds the command line, parses it and hands control to the one subcommand that was given. The
 * command objects are created before parsing because they register themselves on the parser and
 * receive its values, and they live until the end of `main`. The commands that can be stopped
 * share one stop source with the interrupt watcher.
 */
#include "doraviva-cli/CacheCommand.h"
#include "doraviva-cli/EngineCommands.h"
#include "doraviva-cli/InterruptWatcher.h"
#include "doraviva-cli/KeyCommand.h"
#include "doraviva-cli/SpanishCommandLine.h"
#include "doraviva-cli/TerminalText.h"
#include "doraviva-cli/TracksCommand.h"
#include "doraviva-cli/TranslateCommand.h"

#include <CLI/CLI.hpp>
#include <iostream>

int main(int argc, char** argv) {
    CLI::App app("DoravIVA: agrega una pista de subtítulos en español a un video.", "doraviva-cli");
    // Exactly one subcommand is required, which is why the last branch below can assume `tracks`
    // without asking.
    app.require_subcommand(1);
    app.set_help_flag("-h,--help", "Muestra esta ayuda");
    DoravIVA::TracksCommand tracks(app);
    DoravIVA::TranslateCommand translate(app);
    DoravIVA::KeyCommand key(app);
    DoravIVA::EngineCommands engines(app);
    DoravIVA::CacheCommand cache(app);
    DoravIVA::SpanishCommandLine::translateHelp(app);
    try {
        // CallForHelp derives from ParseError, so its handler has to come first; otherwise --help
        // would be reported as a mistake and return 2.
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& help) {
        return app.exit(help);
    } catch (const CLI::ParseError& error) {
        // The message quotes what was typed, which may hold anything.
        const std::vector<std::string> arguments(argv + 1, argv + argc);
        std::cerr << "doraviva-cli: "
                  << DoravIVA::TerminalText::shown(
                         DoravIVA::SpanishCommandLine::message(error, app, arguments))
                  << "\nProbá «doraviva-cli --help».\n";
        return 2;
    }
    // The key is typed at a prompt, where Ctrl-C must simply end the program.
    if (app.got_subcommand("key"))
        return key.run();
    if (app.got_subcommand("cache"))
        return cache.run();
    std::stop_source stop;
    DoravIVA::InterruptWatcher interrupts(stop);
    int status = 0;
    if (app.got_subcommand("translate"))
        status = translate.run(interrupts, stop.get_token());
    else if (app.got_subcommand("check") || app.got_subcommand("models"))
        status = engines.run(interrupts, stop.get_token());
    else
        status = tracks.run(interrupts, stop.get_token());
    // The watcher has the last word on the status that the command returned.
    return interrupts.exitStatus(status);
}
