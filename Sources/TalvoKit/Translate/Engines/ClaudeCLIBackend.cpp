#include "TalvoKit/Translate/Engines/ClaudeCLIBackend.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <system_error>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

constexpr std::size_t detailLength = 600;

std::vector<std::string> argumentsFor(const std::string& model, const std::string& system) {
    return {"-p",
            "--output-format",
            "text",
            "--model",
            model,
            "--system-prompt",
            system,
            "--permission-mode",
            "default",
            "--disallowed-tools",
            "Bash Read Write Edit Glob Grep WebFetch WebSearch NotebookEdit Task TodoWrite",
            "--disable-slash-commands",
            "--no-session-persistence",
            "--strict-mcp-config"};
}

[[noreturn]] void failWith(const ProcessResult& result) {
    const std::string& output = result.stderrText.empty() ? result.stdoutText : result.stderrText;
    const std::string detail = Text::graphemePrefix(Text::trimmed(output), detailLength);
    const std::string lowered = Text::lowercased(detail);
    for (const auto& [needle, message] : ClaudeCLIBackend::fatalHints)
        if (lowered.find(needle) != std::string::npos)
            throw TranslationError(
                std::string(message) +
                    "\nAbrí la Terminal, ejecutá «claude» y hacé «/login» una vez. Después volvé y probá de nuevo.\n\nDetalle: " +
                    detail,
                true);
    throw TranslationError("claude terminó con código " + std::to_string(result.status) + ": " + detail,
                           false);
}

} // namespace

ClaudeCLIBackend::ClaudeCLIBackend(fs::path binary, std::string model, double timeout)
    : binary_(std::move(binary)), model_(std::move(model)), timeout_(timeout) {}

std::optional<fs::path> ClaudeCLIBackend::locate(std::string_view preferredPath) {
    const std::string trimmed = Text::trimmed(preferredPath);
    if (trimmed.empty())
        return Shell::which("claude");
    fs::path path = trimmed;
    if (const auto home = Files::homeDirectory(); home && trimmed.starts_with("~"))
        path = home->string() + trimmed.substr(1);
    if (Files::isExecutableFile(path))
        return path;
    if (Files::isExecutableFile(path / "claude"))
        return path / "claude";
    return Shell::which("claude");
}

TranslationBackend::Reply ClaudeCLIBackend::send(const std::string& system, const std::string& prompt,
                                                 std::stop_token stop) const {
    std::error_code ignored; // without the folder, the run itself fails and says why
    const ScratchFolder folder("doraviva-cli-", ignored);
    ProcessResult result;
    try {
        // The program keeps our key variables: a user may sign it in through one.
        result = Shell::run(binary_, argumentsFor(model_, system),
                            {.stdinText = prompt,
                             .currentDirectory = folder.path(),
                             .timeout = timeout_,
                             .stop = stop,
                             .keptOutputBytes = Shell::keptOutputTail,
                             .keepsKeyVariables = true});
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        throw TranslationError(std::string("No pude ejecutar el CLI de Claude: ") + error.what(), false);
    }
    if (!result.ok())
        failWith(result);
    std::string answer = Text::trimmed(result.stdoutText);
    if (answer.empty())
        throw TranslationError("El CLI de Claude devolvió una respuesta vacía.", false);
    return answer;
}

} // namespace TalvoKit
