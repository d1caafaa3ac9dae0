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

std::string secretStore() {
    return "el Llavero de macOS";
}

std::string thisComputer() {
    return "esta Mac";
}

} // namespace TalvoKit::PlatformWords
