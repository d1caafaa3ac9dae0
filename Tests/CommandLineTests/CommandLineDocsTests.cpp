#include "Support/IsolatedCommandLine.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Shell.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

/// The flags the program itself accepts for `command`, read from its help.
std::vector<std::string> flagsOf(const Testing::IsolatedCommandLine& commandLine,
                                 const std::vector<std::string>& command) {
    auto arguments = command;
    arguments.emplace_back("--help");
    const auto help = commandLine.run(arguments);
    std::vector<std::string> flags;
    for (const auto& match : Regex("^  (?:-h,)?(--[a-z-]+)", {.multiline = true}).allMatches(help.stdoutText))
        flags.emplace_back(match.text(1));
    return flags;
}

TEST(CommandLineDocs, TheManualPageAndTheCompletionNameEveryFlagOfEveryCommand) {
    const Testing::TemporaryFolder folder;
    const Testing::IsolatedCommandLine commandLine(folder.path());
    const std::string manual = Files::readAll(DORAVIVA_CLI_MANUAL);
    const std::string completion = Files::readAll(DORAVIVA_CLI_COMPLETION);
    // roff writes every hyphen escaped.
    const auto inManual = [&](const std::string& flag) {
        std::string escaped;
        for (const char character : flag)
            escaped += character == '-' ? std::string("\\-") : std::string(1, character);
        return manual.find(escaped) != std::string::npos;
    };
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"tracks"}, {"translate"}, {"check"}, {"models"}, {"key", "set"}}) {
        const auto flags = flagsOf(commandLine, command);
        ASSERT_FALSE(flags.empty()) << command.front();
        for (const auto& flag : flags) {
            EXPECT_TRUE(inManual(flag)) << flag;
            EXPECT_NE(completion.find(" " + flag), std::string::npos) << flag;
        }
    }
    EXPECT_NE(completion.find("complete -o filenames -F _doraviva_cli doraviva-cli"), std::string::npos);
    EXPECT_NE(completion.find("neutro rioplatense latino espana"), std::string::npos)
        << "the choices of --variant are offered";
}

TEST(CommandLineDocs, TheManualPageSaysItsPlaceholdersInSpanish) {
    const std::string manual = Files::readAll(DORAVIVA_CLI_MANUAL);
    // CLI11's own words for what an option takes, which a Spanish page must not show.
    const auto english =
        Regex(R"(\b(OPTIONS|TEXT|INT|FILE|PROVIDER|REQUIRED|SUBCOMMAND)\b)").allMatches(manual);
    EXPECT_TRUE(english.empty()) << english.front().text(0);
    EXPECT_NE(manual.find("[OPCIONES] ARCHIVO"), std::string::npos);
    EXPECT_NE(manual.find("\\-\\-batch\\-size NÚMERO"), std::string::npos);
}

TEST(CommandLineDocs, TheCompletionKeepsANameWithSpacesAsOneWord) {
    const Testing::TemporaryFolder folder;
    Files::write(folder.path() / "mi película.mkv", "");
    Files::write(folder.path() / "mi otra.mkv", "");
    // What bash does on Tab after "doraviva-cli translate mi" and after "--output mi".
    for (const std::string& words : {std::string("translate mi"), std::string("translate --output mi")}) {
        const auto result = Shell::run(
            "/bin/bash",
            {"-c",
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script, written over two lines
             "source \"$1\"; cd \"$2\"; COMP_WORDS=(doraviva-cli $3); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
             "_doraviva_cli; printf '%s\\n' \"${COMPREPLY[@]}\" | sort",
             "bash", DORAVIVA_CLI_COMPLETION, folder.path().string(), words});
        EXPECT_EQ(result.stdoutText, "mi otra.mkv\nmi película.mkv\n") << words << "\n" << result.stderrText;
    }
}

} // namespace
} // namespace TalvoKit
