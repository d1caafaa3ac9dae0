#include "doraviva-cli/KeyCommand.h"

#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/Keychain.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "doraviva-cli/SpanishCommandLine.h"

#include <CLI/CLI.hpp>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace DoravIVA {
using namespace TalvoKit;

namespace {

/// Turns the terminal's echo off while the key is typed, and back on on every way out.
class HiddenInput {
public:
    HiddenInput() : terminal_(isatty(STDIN_FILENO) != 0) {
        if (!terminal_ || tcgetattr(STDIN_FILENO, &saved_) != 0) {
            terminal_ = false;
            return;
        }
        termios hidden = saved_;
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    ~HiddenInput() {
        if (terminal_) {
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
            std::cerr << "\n";
        }
    }
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    bool onTerminal() const { return terminal_; }

private:
    bool terminal_;
    termios saved_{};
};

std::vector<std::string> keyedProviders() {
    std::vector<std::string> ids;
    for (const auto& provider : Provider::all())
        if (provider.needsKey)
            ids.push_back(provider.id);
    return ids;
}

} // namespace

KeyCommand::KeyCommand(CLI::App& app) {
    auto* command = app.add_subcommand("key", "Guarda o borra la API key de un motor.");
    command->require_subcommand(1);
    set_ = command->add_subcommand("set", "Guarda la API key que se escribe en la entrada estándar.");
    clear_ = command->add_subcommand("clear", "Borra la API key guardada.");
    for (auto* action : {set_, clear_})
        action->add_option("MOTOR", provider_, "Motor")
            ->required()
            ->check(SpanishCommandLine::oneOf(keyedProviders()));
}

int KeyCommand::run() const {
    const Provider& provider = Provider::byID(provider_);
    if (clear_->parsed()) {
        Keychain::remove(provider.id);
        std::cout << "Se borró la API key de " << provider.name << ".\n";
        return 0;
    }
    std::string key;
    {
        const HiddenInput hidden;
        if (hidden.onTerminal())
            std::cerr << "API key de " << provider.name << ": " << std::flush;
        std::getline(std::cin, key);
    }
    key = Text::trimmed(key);
    if (key.empty()) {
        std::cerr << "No se escribió ninguna clave; no cambió nada.\n";
        return 1;
    }
    Keychain::set(key, provider.id);
    if (Keychain::get(provider.id) != key) {
        std::cerr
            << "No pude guardar la clave en el llavero del sistema. ¿Está abierto el servicio de claves?\n";
        return 1;
    }
    std::cout << "Se guardó la API key de " << provider.name << ".\n";
    return 0;
}

} // namespace DoravIVA
