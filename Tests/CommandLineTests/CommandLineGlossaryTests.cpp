/*
 * Checks how the command line takes a glossary and instructions, using the echo engine over a
 * subtitle file in a "season" folder. A file given by flag that cannot be read or parsed must stop
 * the run before an output exists. A glossary that lies beside the subtitles is used with no flag,
 * and a line that ignores its names is reported in the summary.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

class CommandLineGlossaryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(folder / "season");
        Files::write(subtitles(), "1\n00:00:01,000 --> 00:00:02,000\nTo Winterfell.\n\n"
                                  "2\n00:00:03,000 --> 00:00:04,000\nGood night.\n");
    }
    fs::path subtitles() const { return folder / "season" / "e1.en.srt"; }
    // The flags go before the file, which comes last, so a case lists only what makes it
    // different.
    ProcessResult translate(std::vector<std::string> flags) const {
        std::vector<std::string> arguments = {"translate", "--provider", "echo"};
        arguments.insert(arguments.end(), flags.begin(), flags.end());
        arguments.push_back(subtitles().string());
        return commandLine.run(arguments);
    }

    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineGlossaryTest, AGlossaryOrInstructionsThatCannotBeReadAreToldBeforeAnyFile) {
    // The second line has no tab, which makes it the one the first message points at.
    const auto glossary = folder.write("g.tsv", "Winterfell\tInvernalia\nArya\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--glossary", glossary.string()},
         "La línea 2 del glosario «g.tsv» no tiene traducción: separá el original y la traducción con un "
         "tabulador.\n"},
        {{"--glossary", (folder / "none.tsv").string()},
         "No pude leer el glosario «" + (folder / "none.tsv").string()},
        {{"--instructions", "@" + (folder / "none.txt").string()},
         "No pude leer las indicaciones «" + (folder / "none.txt").string() + "»"},
    };
    // The cases share one output path, and no case may create it, so nothing has to be removed
    // between them.
    for (const auto& [flags, message] : cases) {
        SCOPED_TRACE(flags.back());
        const auto result = translate(flags);
        EXPECT_EQ(result.status, 1);
        // Only the start is compared: the messages for missing files are given here without their
        // ending.
        EXPECT_TRUE(result.stderrText.starts_with(message)) << result.stderrText;
        EXPECT_FALSE(fs::exists(folder / "season" / "e1.es.srt"));
    }
    EXPECT_NE(translate({"--brief", "--no-brief"}).status, 0) << "one or the other";
}

TEST_F(CommandLineGlossaryTest, ALineThatDoesNotUseTheFoldersNameIsNamed) {
    // The name and the place are what make this glossary apply: no flag below mentions it.
    Files::write(folder / "season" / "doraviva-glosario.tsv", "Winterfell\tInvernalia\n");
    const auto instructions = folder.write("mine.txt", "Tratá de usted al rey.\n");
    // The offline engine translates nothing, so the name stays in English even asked twice.
    const auto result = translate({"--no-brief", "--instructions", "@" + instructions.string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // "Winterfell" is in the first cue and the echoed text lacks "Invernalia". The second cue has
    // no glossary name and gets no warning.
    EXPECT_NE(result.stdoutText.find("  Avisos:\n    La línea 1 no usa «Invernalia» para «Winterfell».\n"),
              std::string::npos)
        << result.stdoutText;
    // The run reads the user's glossary and must not rewrite it.
    EXPECT_EQ(Files::readAll(folder / "season" / "doraviva-glosario.tsv"), "Winterfell\tInvernalia\n");
}

} // namespace
} // namespace TalvoKit
