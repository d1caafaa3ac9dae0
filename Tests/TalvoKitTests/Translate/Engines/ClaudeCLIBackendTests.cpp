#include "Support/TemporaryFolder.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/ClaudeCLIBackend.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// Fake `claude` programs: small shell scripts that note their working folder and answer as
/// the test says.
class ClaudeCLIBackendTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (!fs::exists(folder / "folders"))
            return;
        for (const auto& used : Text::split(Text::trimmed(Files::readAll(folder / "folders")), '\n')) {
            EXPECT_TRUE(fs::path(used).filename().string().starts_with("doraviva-cli-")) << used;
            EXPECT_FALSE(fs::exists(used)) << "left behind: " << used;
        }
    }

    fs::path fake(const std::string& body, const std::string& name = "claude") {
        const auto script =
            folder.write(name, "#!/bin/sh\npwd >> '" + (folder / "folders").string() + "'\n" + body + "\n");
        fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
        return script;
    }

    TranslationError failure(const fs::path& program, double timeout = 30) {
        return Testing::translationErrorOf(
            [&] { ClaudeCLIBackend(program, "sonnet", timeout).complete("system", "prompt", {}); });
    }

    Testing::TemporaryFolder folder;
};

TEST_F(ClaudeCLIBackendTest, RunsWithTheFourteenArgumentsAndThePromptOnInput) {
    const auto log = folder / "log";
    const auto program = fake("for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + log.string() +
                              "'\ncat >> '" + log.string() + "'\nprintf '\\n  Hola mundo \\n\\n'");
    EXPECT_EQ(ClaudeCLIBackend(program, "", 30).complete("Sé breve.\nSiempre.", "línea 1\nlínea 2", {}),
              "Hola mundo");
    const auto lines = Text::split(Files::readAll(log), '\n');
    const std::vector<std::string> expected = {
        "-p",
        "--output-format",
        "text",
        "--model",
        "",
        "--system-prompt",
        "Sé breve.",
        "Siempre.",
        "--permission-mode",
        "default",
        "--disallowed-tools",
        "Bash Read Write Edit Glob Grep WebFetch WebSearch NotebookEdit Task TodoWrite",
        "--disable-slash-commands",
        "--no-session-persistence",
        "--strict-mcp-config"};
    ASSERT_GE(lines.size(), expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
              expected);
    EXPECT_EQ(lines[expected.size()], "línea 1");
    EXPECT_EQ(lines[expected.size() + 1], "línea 2");
}

TEST_F(ClaudeCLIBackendTest, KnownFailuresAreFatalWithTheirMessage) {
    const std::string advice = "\nAbrí la Terminal, ejecutá «claude» y hacé «/login» una vez. Después volvé "
                               "y probá de nuevo.\n\nDetalle: ";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Error: NOT LOGGED IN", "El CLI de Claude no tiene sesión iniciada."},
        {"Please run /login first", "El CLI de Claude no tiene sesión iniciada."},
        {"Invalid API key · Fix external API key", "La API key configurada no es válida."},
        {"{\"type\":\"authentication_error\"}", "Falló la autenticación del CLI de Claude."},
        {"No known tool named Foo", "Los flags de herramientas del CLI cambiaron."},
        {"error: unknown option --x; credit balance too low",
         "Este CLI de Claude no acepta alguno de los flags usados."},
        {"Credit balance is too low", "La cuenta no tiene crédito disponible."},
    };
    for (const auto& [printed, message] : cases) {
        const auto error = failure(fake("printf '%s\\n' '" + printed + "' >&2\nexit 1"));
        EXPECT_TRUE(error.fatal()) << printed;
        EXPECT_EQ(error.message(), message + advice + printed);
    }
}

TEST_F(ClaudeCLIBackendTest, OtherFailuresAreNotFatal) {
    const auto unexplained = failure(fake("head -c 1000 /dev/zero | tr '\\0' 'x'\nexit 7"));
    EXPECT_FALSE(unexplained.fatal());
    EXPECT_EQ(unexplained.message(), "claude terminó con código 7: " + std::string(600, 'x'));

    const auto empty = failure(fake("printf '\\n\\n\\n'"));
    EXPECT_FALSE(empty.fatal());
    EXPECT_EQ(empty.message(), "El CLI de Claude devolvió una respuesta vacía.");

    const auto slow = failure(fake("sleep 10"), 0.3);
    EXPECT_FALSE(slow.fatal());
    EXPECT_EQ(slow.message(),
              "No pude ejecutar el CLI de Claude: claude falló (código -1):\nSin respuesta tras 0s");

    const auto missing = failure(folder / "not-there");
    EXPECT_FALSE(missing.fatal());
    EXPECT_TRUE(missing.message().starts_with("No pude ejecutar el CLI de Claude: ")) << missing.message();
}

TEST_F(ClaudeCLIBackendTest, LocateAcceptsAFileAFolderOrTheHomeShorthand) {
    const auto program = fake("exit 0");
    EXPECT_EQ(ClaudeCLIBackend::locate(program.string()), program);
    EXPECT_EQ(ClaudeCLIBackend::locate("  " + folder.path().string() + "\n"), program)
        << "a folder holding claude";

    const fs::path home = Files::homeDirectory().value();
    const auto inHome = home / ("doraviva-test-" + Files::newUUID());
    fs::create_directories(inHome);
    fs::copy_file(program, inHome / "claude");
    EXPECT_EQ(ClaudeCLIBackend::locate("~/" + inHome.filename().string()),
              home.string() + "/" + inHome.filename().string() + "/claude");
    fs::remove_all(inHome);

    const auto plain = folder.write("not-executable", "x");
    EXPECT_EQ(ClaudeCLIBackend::locate(plain.string()), Shell::which("claude")) << "falls back to the search";
    EXPECT_EQ(ClaudeCLIBackend::locate("   "), Shell::which("claude"));
}

} // namespace
} // namespace TalvoKit
