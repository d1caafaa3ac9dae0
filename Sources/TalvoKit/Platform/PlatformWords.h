#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/// The words that name things of the platform the program runs on: how to install a program,
/// the file manager, the secret store, the computer itself. Every message that speaks of them
/// takes them from here, so that each platform's build speaks of its own things.
///
/// On Linux the install advice follows the distribution that `osRelease` describes (apt, dnf,
/// pacman, zypper); a distribution we do not know gets the advice to use its package manager.
/// Other platforms ignore `osRelease`.
namespace TalvoKit::PlatformWords {

/// Where Linux distributions describe themselves.
inline constexpr std::string_view systemOSRelease = "/etc/os-release";

/// The status line of a main window that finds no ffmpeg.
std::string ffmpegNotFound(const std::filesystem::path& osRelease = systemOSRelease);
/// The status line of the settings that find no ffmpeg.
std::string ffmpegMissing(const std::filesystem::path& osRelease = systemOSRelease);
/// The process runner's message for a program it cannot find.
std::string programNotFound(const std::string& name,
                            const std::filesystem::path& osRelease = systemOSRelease);
/// How to get a local Ollama server running with the model we suggest.
std::string ollamaHint(const std::filesystem::path& osRelease = systemOSRelease);

/// The button that shows a file selected in the file manager.
std::string revealInFileManager();
/// The store that keeps the API keys, as the object of a sentence ("el llavero del sistema").
std::string secretStore();
/// The computer the program runs on, as the object of a sentence ("este equipo").
std::string thisComputer();

} // namespace TalvoKit::PlatformWords
