#include "TalvoKit/Platform/PlatformWords.h"

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

namespace TalvoKit::PlatformWords {
namespace {

struct PackageManager {
    /// The distribution ids (ID and ID_LIKE of os-release) that use it.
    std::array<std::string_view, 6> distributions;
    /// The command that installs a package, up to the package's name.
    std::string_view install;
    /// Whether its repositories carry Ollama.
    bool hasOllama;
};

constexpr std::array<PackageManager, 4> packageManagers = {{
    {{"debian", "ubuntu", "linuxmint", "pop", "raspbian", "elementary"}, "sudo apt install ", false},
    {{"fedora", "rhel", "centos", "rocky", "almalinux", "nobara"}, "sudo dnf install ", true},
    {{"arch", "manjaro", "endeavouros", "garuda", "artix", "cachyos"}, "sudo pacman -S ", true},
    {{"opensuse", "suse", "sles", "opensuse-leap", "opensuse-tumbleweed", "sled"},
     "sudo zypper install ",
     true},
}};

/// The value of `key` in an os-release file: KEY=value, the value optionally in quotes.
std::string osReleaseValue(const std::filesystem::path& osRelease, std::string_view key) {
    std::ifstream file(osRelease);
    std::string line;
    while (std::getline(file, line)) {
        if (line.size() <= key.size() || line.compare(0, key.size(), key) != 0 || line[key.size()] != '=')
            continue;
        std::string value = line.substr(key.size() + 1);
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        return value;
    }
    return {};
}

/// The package manager of the distribution, judged by its own id first, then by the ones it
/// says it is like, in its order.
std::optional<PackageManager> packageManager(const std::filesystem::path& osRelease) {
    std::vector<std::string> ids = {osReleaseValue(osRelease, "ID")};
    std::istringstream like(osReleaseValue(osRelease, "ID_LIKE"));
    for (std::string id; like >> id;)
        ids.push_back(id);
    for (const std::string& id : ids)
        for (const PackageManager& manager : packageManagers)
            for (const std::string_view distribution : manager.distributions)
                if (!id.empty() && id == distribution)
                    return manager;
    return std::nullopt;
}

std::optional<std::string> installCommand(std::string_view package, const std::filesystem::path& osRelease) {
    const auto manager = packageManager(osRelease);
    if (!manager)
        return std::nullopt;
    return std::string(manager->install) + std::string(package);
}

/// "con «sudo apt install ffmpeg»", or the generic advice where we do not know the system.
std::string installWith(std::string_view package, const std::filesystem::path& osRelease) {
    if (const auto command = installCommand(package, osRelease))
        return "con «" + *command + "»";
    return "con el gestor de paquetes de tu sistema";
}

} // namespace

std::string ffmpegNotFound(const std::filesystem::path& osRelease) {
    return "No encuentro ffmpeg. Instalalo " + installWith("ffmpeg", osRelease) +
           " o indicá su carpeta en Ajustes.";
}

std::string ffmpegMissing(const std::filesystem::path& osRelease) {
    return "Falta ffmpeg. Instalalo " + installWith("ffmpeg", osRelease) + ".";
}

std::string programNotFound(const std::string& name, const std::filesystem::path& osRelease) {
    if (const auto command = installCommand("ffmpeg", osRelease))
        return "No encuentro «" + name + "». Instalalo con:  " + *command;
    return "No encuentro «" + name + "». Instalalo con el gestor de paquetes de tu sistema.";
}

std::string ollamaHint(const std::filesystem::path& osRelease) {
    // Not every distribution packages Ollama; where none does, its own site installs it.
    const auto manager = packageManager(osRelease);
    if (manager && manager->hasOllama)
        return "«" + std::string(manager->install) + "ollama», después «ollama pull qwen3:8b»";
    return "Instalalo desde ollama.com, después «ollama pull qwen3:8b»";
}

std::string revealInFileManager() {
    return "Mostrar en la carpeta";
}

std::string keyStorageNote() {
    return "Se guarda en el llavero del sistema, no en un archivo de preferencias.";
}

std::string missingAnthropicKey() {
    return "Falta la API key de Anthropic. Cargala en Ajustes: la clave se guarda en el llavero del sistema.";
}

std::string localProviderNote() {
    return "Corre en este equipo: Ollama, LM Studio, llama.cpp. Gratis y sin conexión.";
}

std::string claudeCLINote() {
    return "Usa el binario «claude» de este equipo, con su propia sesión.";
}

std::string claudeNotFound() {
    return "No encuentro el binario «claude» en este equipo. Si lo tenés instalado, indicá su ruta en Ajustes.";
}

} // namespace TalvoKit::PlatformWords
