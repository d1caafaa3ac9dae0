/*
 * Plants one include line in a throwaway source tree, runs the layer-check script on it as a child
 * process and judges its exit status and printed text. The two tables hold includes that must be
 * refused and includes that must pass, and both go through the same planting helper, which builds
 * a new tree for each row. A last test runs the script with no folder argument. Nothing is shared
 * between rows, so a row can be added, moved or dropped without touching the others.
 */
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Shell.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace TalvoKit;
using ::testing::HasSubstr;
using Testing::TemporaryFolder;

/// A tree holding one source with one include, and what the check says of it.
ProcessResult checkPlanted(const std::string& source, const std::string& includeLine) {
    const TemporaryFolder root;
    std::filesystem::create_directories(root / "Sources/TalvoKit/Media");
    // A clean neighbour in every tree, so that a finding is the planted line's alone.
    root.write("Sources/TalvoKit/Media/Clean.cpp", "#include \"TalvoKit/Platform/Files.h\"\n");
    // The planted path may lie outside TalvoKit, as "DoravIVA/Widgets/Style.cpp" does, so its own
    // parent folder is made too. Where the folder is already there, as for a source in
    // TalvoKit/Media, the call does nothing.
    std::filesystem::create_directories((root / "Sources" / source).parent_path());
    root.write("Sources/" + source, "#pragma once\n\n" + includeLine + "\n\nint value();\n");
    return Shell::run(DORAVIVA_PYTHON, {DORAVIVA_CHECK_LAYERS, root.path().string()});
}

// One row of the failing table: a path below Sources, the whole include line to plant there, and
// the name of the rule expected in square brackets.
struct Planted {
    const char* source;
    const char* include;
    const char* rule;
    /// A piece of the reason printed with the finding.
    const char* reason;
};

TEST(CheckLayers, FailsOnEveryKindOfWrongInclude) {
    // The spelling varies along with the rule: quotes, angle brackets, blanks around the hash sign
    // and a trailing comment must not hide an include.
    const std::vector<Planted> cases = {
        {"TalvoKit/Media/FFmpeg.h", "#include \"TalvoKit/Job/TranslationJob.h\"", "core-up",
         "builds and tests with only the floors below"},
        {"TalvoKit/Platform/Shell.cpp", "#include <TalvoKit/Media/FFmpeg.h>", "core-up",
         "builds and tests with only the floors below"},
        {"TalvoKit/Subtitles/Ass/AssText.cpp", "#include \"TalvoKit/Translate/Translator.h\" // for now",
         "core-up", "builds and tests with only the floors below"},
        {"TalvoKit/Platform/Linux/ChildProcess.cpp", "  #  include \"TalvoKit/Job/JobError.h\"", "core-up",
         "builds and tests with only the floors below"},
        {"TalvoKit/Job/TranslationJob.cpp", "#include \"DoravIVA/Model/Preferences.h\"", "core-front",
         "toolkit-free core"},
        {"TalvoKit/Translate/Translator.cpp", "#include \"doraviva-cli/TerminalText.h\"", "core-front",
         "toolkit-free core"},
        {"TalvoKit/Platform/Text.cpp", "#include <QString>", "core-qt", "headless without Qt"},
        {"DoravIVA/Widgets/Style.cpp", "#include \"DoravIVA/JobPanel/JobPanel.h\"", "app-up",
         "built and tested alone"},
        {"DoravIVA/Desktop/FileRevealer.h", "#include \"DoravIVA/Model/Format.h\"", "app-up",
         "built and tested alone"},
        {"DoravIVA/JobPanel/JobPanel.cpp", "#include \"DoravIVA/MainWindow/MainWindow.h\"", "app-up",
         "built and tested alone"},
        {"DoravIVA/MainWindow/MainWindow.cpp", "#include \"DoravIVA/DoravIVAApp.h\"", "app-up",
         "built and tested alone"},
        {"DoravIVA/Settings/SettingsDialog.cpp", "#include \"DoravIVA/JobPanel/OptionsPanel.h\"",
         "app-sibling", "stand side by side"},
        {"DoravIVA/Widgets/Notice.cpp", "#include <DoravIVA/Desktop/SingleInstance.h>", "app-sibling",
         "stand side by side"},
        {"DoravIVA/Model/AppState.cpp", "#include \"DoravIVA/Widgets/Style.h\"", "model-widget",
         "QtCore only"},
        {"DoravIVA/Model/Format.h", "#include \"DoravIVA/Desktop/FileRevealer.h\"", "model-widget",
         "QtCore only"},
        {"doraviva-cli/main.cpp", "#include \"DoravIVA/Settings/SettingsDialog.h\"", "cli-widget",
         "runs without a screen"},
        {"doraviva-cli/TracksCommand.cpp", "#include \"DoravIVA/DoravIVAApp.h\"", "cli-widget",
         "runs without a screen"},
    };
    for (const auto& planted : cases) {
        // Names the row in a failure message, since the expectations below are the same for each
        // row and do not stop the loop.
        SCOPED_TRACE(std::string(planted.source) + ": " + planted.include);
        const ProcessResult result = checkPlanted(planted.source, planted.include);
        EXPECT_EQ(result.status, 1);
        EXPECT_THAT(result.stdoutText,
                    HasSubstr(std::string("Sources/") + planted.source + ":3: includes «"));
        EXPECT_THAT(result.stdoutText, HasSubstr(std::string("[") + planted.rule + "]"));
        // The finding says why the rule exists, not only which rule it is.
        EXPECT_THAT(result.stdoutText, HasSubstr(planted.reason));
    }
}

TEST(CheckLayers, PassesIncludesThatStayOnTheirFloorOrBelow) {
    // Near misses of the rules above: an include inside a line or block comment does not count, a
    // library header that is not Qt is fine in the core, and main.cpp may reach the main window.
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"TalvoKit/Job/TranslationJob.cpp", "#include \"TalvoKit/Platform/Shell.h\" // the runner"},
        {"TalvoKit/Translate/Engines/Linux/Keychain.cpp",
         "#include \"TalvoKit/Translate/Engines/Keychain.h\""},
        {"TalvoKit/Platform/Text.cpp", "#include <unicode/unistr.h>"},
        {"TalvoKit/Media/FFmpeg.cpp", "// #include \"TalvoKit/Job/TranslationJob.h\""},
        {"TalvoKit/Media/MuxPlan.cpp", "/* #include \"TalvoKit/Job/JobError.h\" */"},
        {"DoravIVA/Settings/SettingsDialog.cpp", "#include \"DoravIVA/Widgets/Style.h\""},
        {"DoravIVA/JobPanel/JobPanel.cpp", "#include \"DoravIVA/Desktop/FileRevealer.h\""},
        {"DoravIVA/MainWindow/MainWindow.cpp", "#include \"DoravIVA/JobPanel/JobPanel.h\""},
        {"DoravIVA/main.cpp", "#include \"DoravIVA/MainWindow/MainWindow.h\""},
        {"DoravIVA/Model/AppState.h", "#include \"TalvoKit/Job/TranslationJob.h\""},
        {"doraviva-cli/main.cpp", "#include \"DoravIVA/Model/Preferences.h\""},
    };
    for (const auto& planted : cases) {
        SCOPED_TRACE(std::string(planted.first) + ": " + planted.second);
        const ProcessResult result = checkPlanted(planted.first, planted.second);
        EXPECT_EQ(result.status, 0) << result.stdoutText;
        // Silence is part of passing: a finding printed with status 0 would still fail here.
        EXPECT_EQ(result.stdoutText, "");
    }
}

TEST(CheckLayers, PassesThisRepository) {
    const ProcessResult result = Shell::run(DORAVIVA_PYTHON, {DORAVIVA_CHECK_LAYERS});
    // Both streams go into the message, because a Python error is printed to stderr and would
    // leave stdout without an explanation.
    EXPECT_EQ(result.status, 0) << result.stdoutText << result.stderrText;
}

} // namespace
