/*
 * Holds the manual page, the bash completion, the help and the error messages of the command line
 * to what the program itself does. The flags are read from the live help and looked up in the two
 * shipped documents, so an option added without documenting it fails here. Other tests run the
 * program with bad arguments or with --help and check the Spanish wording, and the last one runs
 * the completion function in a real bash. Each test that runs the program does so in its own
 * temporary home.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

/// The flags the program itself accepts for `command`, read from its help.
std::vector<std::string> flagsOf(const Testing::IsolatedCommandLine& commandLine,
                                 const std::vector<std::string>& command) {
    // A copy, since --help goes after the whole command: {"key", "set"} is run as "key set
    // --help".
    auto arguments = command;
    arguments.emplace_back("--help");
    const auto help = commandLine.run(arguments);
    std::vector<std::string> flags;
    // An option line of the help starts with two spaces, and multiline lets ^ match at each line
    // instead of only at the start of the text. The group keeps the long name alone: "  -h,--help"
    // gives "--help".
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
        // For example --batch-size is looked up as \-\-batch\-size. Searching for the plain flag
        // would miss it in the roff source.
        std::string escaped;
        for (const char character : flag)
            escaped += character == '-' ? std::string("\\-") : std::string(1, character);
        return manual.find(escaped) != std::string::npos;
    };
    // The first element spells out its type so that the braces are deduced as a list of vectors;
    // "key" needs its subcommand, since the flags are those of "key set".
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"tracks"}, {"translate"}, {"check"}, {"models"}, {"key", "set"}}) {
        // An empty list would let the loop below pass without checking anything, for instance if
        // the layout of the help changed and the pattern stopped matching.
        const auto flags = flagsOf(commandLine, command);
        ASSERT_FALSE(flags.empty()) << command.front();
        for (const auto& flag : flags) {
            EXPECT_TRUE(inManual(flag)) << flag;
            // The space before the flag asks for it at the start of a word in the completion's
            // list, not in the middle of a longer one.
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
    // The message is evaluated only when the expectation fails, so front() is never called on an
    // empty list.
    EXPECT_TRUE(english.empty()) << english.front().text(0);
    // The Spanish words have to be there too: a page with no placeholders at all would pass the
    // check above.
    EXPECT_NE(manual.find("[OPCIONES] ARCHIVO"), std::string::npos);
    EXPECT_NE(manual.find("\\-\\-batch\\-size ENTERO"), std::string::npos);
}

TEST(CommandLineDocs, ArgumentsItCannotReadAreRefusedInSpanishSayingWhich) {
    const Testing::TemporaryFolder folder;
    const Testing::IsolatedCommandLine commandLine(folder.path());
    // Each case pairs the arguments with the message between the program's prefix and the closing
    // hint. Nothing here creates a.srt, so these refusals come from reading the arguments and not
    // from opening the file. In the case that ends in --batch-size the option goes last, because
    // anything after it would be taken as its value.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "Falta la orden de doraviva-cli: tracks, translate, key, check, models, cache."},
        {{"traducir", "a.srt"},
         "«traducir» no es una orden de doraviva-cli; las órdenes son: tracks, translate, key, check, models, "
         "cache."},
        {{"key"}, "Falta la orden de «key»: set, clear."},
        {{"key", "set"}, "Falta MOTOR."},
        {{"key", "set", "nadie"},
         "MOTOR: «nadie» no es ninguna de estas: anthropic, openai, gemini, meta, custom"},
        {{"translate"}, "Falta ARCHIVO."},
        {{"translate", "-o", "x.srt", "a.srt"}, "«-o» no es una opción de esta orden."},
        {{"translate", "--batch-size", "mucho", "a.srt"}, "--batch-size: «mucho» no es un valor válido."},
        {{"translate", "a.srt", "--batch-size"}, "--batch-size: falta su valor."},
        {{"translate", "--concurrency", "0", "a.srt"}, "--concurrency: «0» no está entre 1 y 8"},
        {{"translate", "--concurrency", "dos", "a.srt"}, "--concurrency: «dos» no es un número entero"},
        {{"translate", "--variant", "mexicano", "a.srt"},
         "--variant: «mexicano» no es ninguna de estas: neutro, rioplatense, latino, espana"},
        {{"translate", "--brief", "--no-brief", "a.srt"}, "--brief y --no-brief no van juntas."},
    };
    for (const auto& [arguments, message] : cases) {
        const auto result = commandLine.run(arguments);
        // Arguments that cannot be read exit with 2, which lets a script tell them from a run that
        // failed, which exits with 1.
        EXPECT_EQ(result.status, 2) << Text::joined(arguments, " ");
        // The whole of standard error is compared, so a second message or a stray English line
        // fails as well.
        EXPECT_EQ(result.stderrText, "doraviva-cli: " + message + "\nProbá «doraviva-cli --help».\n");
    }
}

TEST(CommandLineDocs, TheHelpOfEveryCommandSpeaksSpanish) {
    const Testing::TemporaryFolder folder;
    const Testing::IsolatedCommandLine commandLine(folder.path());
    // The empty command stands for the program's own help, "doraviva-cli --help".
    for (const std::vector<std::string>& command : {std::vector<std::string>{},
                                                    {"tracks"},
                                                    {"translate"},
                                                    {"key", "set"},
                                                    {"check"},
                                                    {"cache", "clear"}}) {
        auto arguments = command;
        arguments.emplace_back("--help");
        const std::string help = commandLine.run(arguments).stdoutText;
        // The word boundaries keep these from matching inside longer words, and case counts:
        // "Options" and "OPTIONS" are listed apart.
        const auto english =
            Regex(R"(\b(Usage|Options|Positionals|Subcommands|OPTIONS|TEXT|INT|REQUIRED|SUBCOMMAND)\b)")
                .allMatches(help);
        EXPECT_TRUE(english.empty()) << english.front().text(0) << " in\n" << help;
        // Finding no English is not enough, as an empty help would pass; the Spanish usage line
        // proves that help was printed.
        EXPECT_TRUE(help.find("\nUso: doraviva-cli") != std::string::npos) << help;
    }
}

TEST(CommandLineDocs, TheCompletionKeepsANameWithSpacesAsOneWord) {
    const Testing::TemporaryFolder folder;
    // Both names share the prefix "mi" and have a space after it, so completing "mi" must offer
    // two candidates, each with its space inside.
    Files::write(folder.path() / "mi película.mkv", "");
    Files::write(folder.path() / "mi otra.mkv", "");
    // What bash does on Tab after "doraviva-cli translate mi" and after "--output mi".
    for (const std::string& words : {std::string("translate mi"), std::string("translate --output mi")}) {
        // After -c, "bash" fills $0, so the completion file is $1, the folder $2 and the typed
        // words $3. $3 is left unquoted on purpose to split into words: "translate mi" gives
        // COMP_WORDS three elements and COMP_CWORD 2, the index of "mi". The cd makes the two
        // files the ones that get completed.
        const auto result = Shell::run(
            "/bin/bash",
            {"-c",
             // NOLINTNEXTLINE(bugprone-suspicious-missing-comma): one script, written over two lines
             "source \"$1\"; cd \"$2\"; COMP_WORDS=(doraviva-cli $3); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); "
             "_doraviva_cli; printf '%s\\n' \"${COMPREPLY[@]}\" | sort",
             "bash", DORAVIVA_CLI_COMPLETION, folder.path().string(), words});
        // printf writes one candidate per line, so a name broken at its space would show up as two
        // lines. The sort makes the result independent of the order in which the files are listed.
        EXPECT_EQ(result.stdoutText, "mi otra.mkv\nmi película.mkv\n") << words << "\n" << result.stderrText;
    }
}

} // namespace
} // namespace TalvoKit
