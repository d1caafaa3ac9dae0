#pragma once

#include "TalvoKit/Translate/Engines/TranslationBackend.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace TalvoKit {

/// Translates by running the user's own `claude` program in print mode, every tool switched
/// off, with the prompt on standard input. It needs no key: the program uses its own login.
/// One call is one run of the program, in a fresh working folder of its own, so several calls
/// may run side by side.
class ClaudeCLIBackend : public TranslationBackend {
public:
    /// Failure texts that retrying cannot mend, in lookup order, with the message shown for each.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 7> fatalHints = {{
        {"not logged in", "El CLI de Claude no tiene sesión iniciada."},
        {"please run /login", "El CLI de Claude no tiene sesión iniciada."},
        {"invalid api key", "La API key configurada no es válida."},
        {"authentication_error", "Falló la autenticación del CLI de Claude."},
        {"no known tool", "Los flags de herramientas del CLI cambiaron."},
        {"unknown option", "Este CLI de Claude no acepta alguno de los flags usados."},
        {"credit balance", "La cuenta no tiene crédito disponible."},
    }};

    ClaudeCLIBackend(std::filesystem::path binary, std::string model, double timeout);

    /// The program at `preferredPath` (a file, or a folder holding `claude`; "~" is the home
    /// folder), else wherever the process runner finds `claude`.
    static std::optional<std::filesystem::path> locate(std::string_view preferredPath);

    std::string label() const override { return "Claude Code (CLI)"; }
    double charactersPerToken() const override { return 3.5; }
    /// The engine, the model and the program.
    std::string identity() const override { return label() + "|" + model_ + "|" + binary_.string(); }

    const std::filesystem::path& binary() const { return binary_; }
    const std::string& model() const { return model_; }
    double timeout() const { return timeout_; }

protected:
    /// `complete`: the program's answer, trimmed. Every failure is a `TranslationError`.
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override;

private:
    std::filesystem::path binary_;
    std::string model_;
    double timeout_;
};

} // namespace TalvoKit
