#include "TalvoKit/Platform/PlatformWords.h"

// A Mac installs its tools with Homebrew, shows files in the Finder and keeps secrets in the
// Keychain; there is no distribution to ask.
namespace TalvoKit::PlatformWords {

std::string ffmpegNotFound(const std::filesystem::path& /*osRelease*/) {
    return "No encuentro ffmpeg. Instalalo con «brew install ffmpeg» o indicá su carpeta en Ajustes.";
}

std::string ffmpegMissing(const std::filesystem::path& /*osRelease*/) {
    return "Falta ffmpeg. Instalalo con «brew install ffmpeg».";
}

std::string programNotFound(const std::string& name, const std::filesystem::path& /*osRelease*/) {
    return "No encuentro «" + name + "». Instalalo con:  brew install ffmpeg";
}

std::string ollamaHint(const std::filesystem::path& /*osRelease*/) {
    return "«brew install ollama», después «ollama pull qwen3:8b»";
}

std::string revealInFileManager() {
    return "Mostrar en Finder";
}

std::string keyStorageNote() {
    return "Se guarda en el Llavero de macOS, no en un archivo de preferencias.";
}

std::string missingAnthropicKey() {
    return "Falta la API key de Anthropic. Cargala en Ajustes: la clave se guarda en el Llavero de macOS.";
}

std::string localProviderNote() {
    return "Corre en esta Mac: Ollama, LM Studio, llama.cpp. Gratis y sin conexión.";
}

std::string claudeCLINote() {
    return "Usa el binario «claude» de esta Mac, con su propia sesión.";
}

std::string claudeNotFound() {
    return "No encuentro el binario «claude» en esta Mac. Si lo tenés instalado, indicá su ruta en Ajustes.";
}

} // namespace TalvoKit::PlatformWords
