#pragma once

#include <filesystem>
#include <string>
#include <string_view>

/// The messages that name things of the platform the program runs on: how to install a program,
/// the file manager, the secret store, the computer itself. Each is a whole sentence, so that
/// each platform's build says it in its own words.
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
/// Where an API key typed in the settings is kept.
std::string keyStorageNote();
/// The Anthropic engine's refusal to run without a key.
std::string missingAnthropicKey();
/// The catalog note of a model server on the user's own computer.
std::string localProviderNote();
/// The catalog note of the `claude` program.
std::string claudeCLINote();
/// The engine configuration's message when the `claude` program cannot be found.
std::string claudeNotFound();

} // namespace TalvoKit::PlatformWords
