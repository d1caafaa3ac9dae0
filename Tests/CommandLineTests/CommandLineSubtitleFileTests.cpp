/*
 * Gives subtitle files and standard input to the command line program and checks its exit status,
 * its two output streams and the files it leaves. Each test has its own temporary folder, with the
 * inputs in a "files" subfolder whose listing shows any stray output. Many tests use the echo
 * engine, which answers with the source text behind "[ES] ", so that the expected result can be
 * written out in full. The tests on tokens and on stop signals use a scripted local server
 * instead. Input that cannot be translated ends in status 1, arguments that do not go together in
 * status 2.
 */
#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/RealWorldSubtitles.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <set>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

// What the echo engine makes of the sample SubRip. The prefix stands once per cue, not once per
// line, so the second line of cue 2 has none, and a blank line follows the last cue as well.
constexpr const char* translatedSample =
    "1\n00:00:00,500 --> 00:00:01,000\n[ES] Hello there.\n\n"
    "2\n00:00:01,200 --> 00:00:01,800\n[ES] [DOOR CLOSES]\nGood night.\n\n";

// Expects text with bare \n endings: a \r\n already there would come out as \r\r\n.
std::string withCRLF(std::string_view text) {
    std::string out;
    for (const char c : text)
        out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

/// The command line on subtitle files, with no ffmpeg to be found: none of it may need one.
class CommandLineSubtitleFileTest : public ::testing::Test {
protected:
    void SetUp() override { fs::create_directories(folder / "files"); }

    // PATH names a folder that is never created, so a program looked up by its bare name is not
    // found.
    ProcessResult cli(const std::vector<std::string>& arguments,
                      std::optional<std::string> input = std::nullopt) const {
        return commandLine.run(arguments, {"PATH=" + (folder / "no-programs").string()}, std::move(input));
    }
    fs::path file(const std::string& name, std::string_view bytes) const {
        return folder.write("files/" + name, bytes);
    }
    // A set, because a directory listing comes in no fixed order.
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder / "files"))
            names.insert(entry.path().filename().string());
        return names;
    }

    // Must stay declared before commandLine, which is initialised from its path.
    Testing::TemporaryFolder folder;
    Testing::IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLineSubtitleFileTest, ASubtitleFileIsTranslatedBesideItWithoutFFmpeg) {
    const auto source = file("Movie.eng.forced.srt", Testing::sampleSubRip);
    const auto result = cli({"translate", "--provider", "echo", source.string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // The language mark in the name is replaced and the rest is kept: "eng" becomes "es" while
    // "forced" stays where it was.
    const auto output = folder / "files" / "Movie.es.forced.srt";
    // The first line on standard output is the path of the result, which a script can take from
    // there; progress goes to standard error.
    EXPECT_TRUE(result.stdoutText.starts_with(output.string() + "\n")) << result.stdoutText;
    EXPECT_EQ(Files::readAll(output), translatedSample);
    EXPECT_EQ(Files::readAll(source), Testing::sampleSubRip);
    EXPECT_NE(result.stderrText.find("Escribiendo el subtítulo: Movie.es.forced.srt"), std::string::npos);

    const auto chosen = cli({"translate", "--provider", "echo", "--json", "--output",
                             (folder / "files" / "elegido.srt").string(), source.string()});
    ASSERT_EQ(chosen.status, 0) << chosen.stderrText;
    const auto json = nlohmann::json::parse(chosen.stdoutText);
    EXPECT_EQ(json["outputURL"], (folder / "files" / "elegido.srt").string());
    EXPECT_EQ(json["finalTracks"][0]["language"], "spa");
    // The complete listing shows that both runs left one output each and nothing else, and that
    // --output did not also write under the derived name.
    EXPECT_EQ(files(), (std::set<std::string>{"Movie.eng.forced.srt", "Movie.es.forced.srt", "elegido.srt"}));
}

TEST_F(CommandLineSubtitleFileTest, EveryRealWorldShapeIsTranslatedWithItsWordsOrRefusedSayingWhy) {
    for (const auto& shape : Testing::RealWorldSubtitles::shapes()) {
        SCOPED_TRACE(shape.quirk);
        const auto source = file(shape.name, shape.bytes);
        const auto listed = cli({"tracks", source.string()});
        const auto run = cli({"translate", "--provider", "echo", "--keep-breaks", "--json", source.string()});
        // An empty encoding marks a shape that has to be refused, and `said` is then part of the
        // reason. For a readable shape, `said` is a warning expected in the JSON, or empty when
        // none is looked for.
        if (shape.encoding.empty()) {
            EXPECT_EQ(run.status, 1);
            EXPECT_NE(run.stderrText.find(source.string() + ": "), std::string::npos) << run.stderrText;
            EXPECT_NE(run.stderrText.find(shape.said), std::string::npos) << run.stderrText;
            continue;
        }
        EXPECT_NE(listed.stdoutText.find("  " + shape.encoding), std::string::npos) << listed.stdoutText;
        ASSERT_EQ(run.status, 0) << run.stderrText;
        const auto json = nlohmann::json::parse(run.stdoutText);
        const std::string written = Files::readAll(json["outputURL"].get<std::string>());
        EXPECT_NE(written.find("[ES] " + shape.firstText), std::string::npos) << written;
        // The source's line endings, but Windows ones for an old-Mac script, which ffmpeg cannot read.
        const bool script = shape.name.ends_with(".ssa");
        // Two checks tell three kinds of line ending apart. Bare \n has no \r at all, Windows
        // endings pass both checks, and a lone \r passes the first but not the second. A .ssa with
        // lone \r is the exception: it must come out with \r\n.
        EXPECT_EQ(written.find('\r') != std::string::npos, shape.bytes.find('\r') != std::string::npos)
            << "the source's line endings";
        EXPECT_EQ(written.find("\r\n") != std::string::npos,
                  shape.bytes.find("\r\n") != std::string::npos ||
                      (script && shape.bytes.find('\r') != std::string::npos));
        if (!shape.said.empty()) {
            EXPECT_NE(json["warnings"].dump().find(shape.said), std::string::npos) << json["warnings"];
        }
        // Removed so that no shape's run meets the output of an earlier one.
        fs::remove(json["outputURL"].get<std::string>());
    }
}

TEST_F(CommandLineSubtitleFileTest, StrippingSDHNeverTakesDialogueAndLeavesUntouchedLinesAsWritten) {
    // Each cue tries one rule. The colons in "5:30" and "3:16" must not be taken for the end of a
    // speaker's name, the odd spacing must survive, "[SIGHS]" is a description and goes, and
    // "MARY:" is a real speaker label.
    const auto source = file("Caps.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nMEET ME AT 5:30 SHARP.\n\n"
                                            "2\n00:00:03,000 --> 00:00:04,000\nJOHN 3:16, the verse.\n\n"
                                            "3\n00:00:05,000 --> 00:00:06,000\n  OPEN    24   HOURS  \n\n"
                                            "4\n00:00:07,000 --> 00:00:08,000\n[SIGHS]\n\n"
                                            "5\n00:00:09,000 --> 00:00:10,000\nMARY: Fine.\n");
    const auto result = cli({"translate", "--provider", "echo", "--strip-sdh", source.string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    // One cue disappears whole, and that is the 1 reported; the label cut from MARY's line does
    // not add to it. The cues after the gap are renumbered, so cue 5 is written as 4.
    EXPECT_NE(result.stdoutText.find("Descripciones quitadas: 1"), std::string::npos) << result.stdoutText;
    EXPECT_EQ(Files::readAll(folder / "files" / "Caps.es.srt"),
              "1\n00:00:01,000 --> 00:00:02,000\n[ES] MEET ME AT 5:30 SHARP.\n\n"
              "2\n00:00:03,000 --> 00:00:04,000\n[ES] JOHN 3:16, the verse.\n\n"
              // The translation's answers lose trailing blanks; the layout inside stays.
              "3\n00:00:05,000 --> 00:00:06,000\n[ES]   OPEN    24   HOURS\n\n"
              "4\n00:00:09,000 --> 00:00:10,000\n[ES] Fine.\n\n");
}

TEST_F(CommandLineSubtitleFileTest, TheEncodingIsChosenOnTheCommandLineWhenTheFileCannotTellIt) {
    // E9 E8 is not valid UTF-8, because E9 would need continuation bytes after it, and two letters
    // are too little to tell one single-byte encoding from another. In windows-1252 they are "éè".
    const auto source = file("Short.srt", "1\n00:00:01,000 --> 00:00:02,000\n\xE9\xE8\n");
    const auto refused = cli({"translate", "--provider", "echo", source.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.stderrText.find("--encoding NOMBRE"), std::string::npos) << refused.stderrText;
    const auto chosen =
        cli({"translate", "--provider", "echo", "--encoding", "windows-1252", source.string()});
    ASSERT_EQ(chosen.status, 0) << chosen.stderrText;
    EXPECT_NE(chosen.stderrText.find("windows-1252"), std::string::npos) << "the progress names it";
    EXPECT_EQ(Files::readAll(folder / "files" / "Short.es.srt"),
              "1\n00:00:01,000 --> 00:00:02,000\n[ES] éè\n\n");
    const auto listed = cli({"tracks", source.string()});
    EXPECT_EQ(listed.status, 1);
    EXPECT_NE(listed.stderrText.find("--encoding NOMBRE"), std::string::npos) << listed.stderrText;
    const auto listedAs = cli({"tracks", "--encoding", "windows-1252", source.string()});
    EXPECT_NE(listedAs.stdoutText.find("  windows-1252"), std::string::npos) << listedAs.stdoutText;
    // Short.es.srt exists by now, so --overwrite keeps that from being the reason for the refusal:
    // it has to be the unknown name.
    const auto unknown = cli({"translate", "--provider", "echo", "--overwrite", "--encoding", "klingon", source.string()});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_NE(unknown.stderrText.find("No conozco la codificación «klingon»"), std::string::npos)
        << unknown.stderrText;
}

TEST_F(CommandLineSubtitleFileTest, TheEstimateSendsNothingAndTheRunTellsItsTokens) {
    // Every block answered in Spanish, with the service's count of tokens.
    Testing::ScriptedServer server;
    server.answerWith([](const Testing::Received& request) {
        const std::string prompt = nlohmann::json::parse(request.body)["messages"][1]["content"];
        // The block marker tells a translation from the start-up check, which expects PONG. Both
        // answers carry the same token counts, so counting the check as well would double the
        // totals.
        const bool blocks = prompt.find("#@#1#@#") != std::string::npos;
        const nlohmann::json answer = {
            {"choices",
             {{{"message", {{"content", blocks ? "#@#1#@#\nHola.\n#@#2#@#\nBuenas noches." : "PONG"}}}}}},
            {"usage", {{"prompt_tokens", 48210}, {"completion_tokens", 39876}}}};
        return Testing::Answer{200, answer.dump()};
    });
    const auto first =
        file("One.en.srt",
             "1\n00:00:01,000 --> 00:00:04,000\nHello.\n\n2\n00:00:05,000 --> 00:00:08,000\nGood night.\n");
    const auto second =
        file("Two.en.srt",
             "1\n00:00:01,000 --> 00:00:04,000\nHi.\n\n2\n00:00:05,000 --> 00:00:08,000\nBye now.\n");
    const std::vector<std::string> engine = {"--provider",      "local",   "--base-url",
                                             server.url("/v1"), "--model", "m"};
    // Puts the engine flags right after the subcommand, so the arguments must start with one:
    // "translate --estimate" becomes "translate --provider local ... --estimate".
    const auto with = [&](std::vector<std::string> arguments) {
        arguments.insert(arguments.begin() + 1, engine.begin(), engine.end());
        return cli(arguments);
    };

    const auto estimate = with({"translate", "--estimate", first.string(), second.string()});
    ASSERT_EQ(estimate.status, 0) << estimate.stderrText;
    // Zero includes the start-up check: an estimate must not even try the server.
    EXPECT_EQ(server.requestCount(), 0U) << "an estimate sends nothing";
    const auto lines = Text::split(estimate.stdoutText, '\n');
    // Two lines for each of the two files, two for the total, and the empty piece after the final
    // newline: 2 + 2 + 2 + 1 = 7.
    ASSERT_EQ(lines.size(), 7U) << estimate.stdoutText;
    EXPECT_EQ(lines[0], first.string());
    EXPECT_TRUE(lines[1].starts_with("  1 pedido · Tokens: ~")) << lines[1];
    EXPECT_EQ(lines[4], "Total");
    EXPECT_TRUE(lines[5].starts_with("  2 pedidos · Tokens: ~")) << lines[5];
    EXPECT_EQ(files(), (std::set<std::string>{"One.en.srt", "Two.en.srt"}));
    const auto json =
        nlohmann::json::parse(with({"translate", "--estimate", "--json", first.string()}).stdoutText);
    // Both cues travel in one request, hence 1 request for 2 texts.
    EXPECT_EQ(json["estimate"]["requests"], 1);
    EXPECT_EQ(json["estimate"]["texts"], 2);
    EXPECT_GT(json["estimate"]["inputTokens"].get<int>(), 100) << "the system text alone is that long";

    const auto run = with({"translate", first.string()});
    ASSERT_EQ(run.status, 0) << run.stderrText;
    EXPECT_NE(run.stdoutText.find("  Tokens: 48.210 enviados · 39.876 recibidos\n"), std::string::npos)
        << run.stdoutText;
    // --no-cache makes this run ask the server again, although the run before has just translated
    // the same file. --output gives it a name that is not yet taken.
    const auto counted =
        nlohmann::json::parse(with({"translate", "--json", "--no-cache", "--output",
                                    (folder / "files" / "otra.srt").string(), first.string()})
                                  .stdoutText);
    // With the check counted too, the input would be 96420 instead of 48210.
    EXPECT_EQ(counted["tokens"], (nlohmann::json{{"input", 48210}, {"output", 39876}, {"cachedInput", 0}}))
        << "the start-up check's tokens are not counted, only the translation's";
}

TEST_F(CommandLineSubtitleFileTest, LineLimitsComeFromTheFlags) {
    // The source's lines fit 36 characters; the echo engine's prefix pushes the first past them.
    const auto source = file(
        "Long.en.srt",
        "1\n00:00:01,000 --> 00:00:09,000\nThis is a line that the echo engine\nwill make long enough.\n");
    const auto output = folder / "files" / "Long.es.srt";
    // Drops the cue's number and its times. The two empty strings expected at the end come from
    // the blank line after the cue and from the final newline.
    const auto cueText = [&] {
        const auto lines = Text::split(Files::readAll(output), '\n');
        return std::vector<std::string>(lines.begin() + 2, lines.end());
    };
    ASSERT_EQ(
        cli({"translate", "--provider", "echo", "--no-cache", "--max-line", "36", source.string()}).status,
        0);
    // With the prefix the first source line has 40 characters, over the limit of 36, so the cue is
    // laid out again as lines of 28 and 34. The break is not simply the last one that fits: "echo"
    // would still go on the first line, with 33.
    EXPECT_EQ(cueText(), (std::vector<std::string>{"[ES] This is a line that the",
                                                   "echo engine will make long enough.", "", ""}));
    ASSERT_EQ(cli({"translate", "--provider", "echo", "--no-cache", "--overwrite", "--max-line", "36",
                   "--keep-breaks", "--output", output.string(), source.string()})
                  .status,
              0);
    // With --keep-breaks the source's break wins over the limit, and the 40-character line stays.
    EXPECT_EQ(cueText(), (std::vector<std::string>{"[ES] This is a line that the echo engine",
                                                   "will make long enough.", "", ""}));
    EXPECT_NE(cli({"translate", "--provider", "echo", "--max-line", "5", source.string()}).status, 0)
        << "a width no subtitle could use is refused";
}

TEST_F(CommandLineSubtitleFileTest, RefusalsExitWithOneAndWriteNothing) {
    const auto spanish = file("Movie.es.srt", Testing::sampleSubRip);
    const auto empty = file("Empty.srt", "");
    const auto before = files();
    // Both files are refused in one run, each with its own path in front of the reason: the first
    // refusal must not keep the second file from being looked at.
    const auto refused = cli({"translate", "--provider", "echo", spanish.string(), empty.string()});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(
        refused.stderrText.find(spanish.string() + ": El nombre del archivo dice que ya está en español."),
        std::string::npos)
        << refused.stderrText;
    EXPECT_NE(refused.stderrText.find(empty.string() + ": El archivo está vacío"), std::string::npos);
    EXPECT_EQ(refused.stdoutText, "");
    EXPECT_EQ(files(), before);

    // Only its name speaks against this file, so --force is enough to have it translated.
    const auto forced = cli({"translate", "--provider", "echo", "--force", "--output",
                             (folder / "files" / "again.srt").string(), spanish.string()});
    EXPECT_EQ(forced.status, 0) << forced.stderrText;
}

/// A small tmpfs, mounted for one test and unmounted with it; tests skip where mounting is not
/// allowed.
class SmallDisk {
public:
    // A mount that fails is only remembered. The path is then a plain folder on the ordinary disk
    // without the size limit, so ask mounted() before relying on it.
    SmallDisk(fs::path where, const std::string& size) : path_(std::move(where)) {
        fs::create_directories(path_);
        mounted_ =
            Shell::run("/bin/mount", {"-t", "tmpfs", "-o", "size=" + size, "tmpfs", path_.string()}).ok();
    }
    // The disk is a local of the test body and so is unmounted before the fixture removes the
    // temporary folder around it.
    ~SmallDisk() {
        if (mounted_)
            Shell::run("/bin/umount", {path_.string()});
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool mounted() const { return mounted_; }

private:
    fs::path path_;
    bool mounted_ = false;
};

TEST_F(CommandLineSubtitleFileTest, AFullDiskFailsTheRunAndLeavesNoPartOfTheOutput) {
    const SmallDisk disk(folder / "full", "16k");
    if (!disk.mounted())
        GTEST_SKIP() << "mounting a tmpfs needs root";
    std::string many;
    // About 50 bytes a cue, so some 100,000 bytes in all, far more than the 16k disk can take.
    for (int i = 0; i < 2000; ++i)
        many += std::to_string(i + 1) + "\n00:00:01,000 --> 00:00:02,000\nLine number " + std::to_string(i) +
                "\n\n";
    const auto source = file("Long.en.srt", many);
    // There has to be an older result in place, since the point is that a failed overwrite leaves
    // it as it was. The source lies on the ordinary disk, so only the output runs out of space.
    Files::write(folder / "full" / "Long.es.srt", "the old translation");
    const auto result = cli({"translate", "--provider", "echo", "--no-cache", "--overwrite", "--output",
                             (folder / "full" / "Long.es.srt").string(), source.string()});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.stderrText.find("No queda espacio en el disco para escribir «" +
                                     (folder / "full" / "Long.es.srt").string() + "»."),
              std::string::npos)
        << result.stderrText;
    EXPECT_EQ(Files::readAll(folder / "full" / "Long.es.srt"), "the old translation")
        << "the old file stays whole";
    EXPECT_EQ(std::distance(fs::directory_iterator(folder / "full"), fs::directory_iterator()), 1)
        << "no temporary file left behind";
    EXPECT_EQ(Files::readAll(source), many);
}

TEST_F(CommandLineSubtitleFileTest, AStopSignalEndsTheRunWithNothingWritten) {
    const auto source = file("Movie.en.srt", Testing::sampleSubRip);
    Testing::ScriptedServer server;
    server.holdTranslations();
    // The command is passed as shell text, so that a test can add redirections; paths therefore
    // stand in single quotes. The standard output that comes back holds the run's exit status.
    const auto stopped = [&](const std::string& tail) {
        return commandLine.stoppedAfterTwoSeconds("translate --provider local --model m --base-url '" +
                                                  server.url("/v1") + "'" + tail);
    };
    const auto piped = stopped(" - <'" + source.string() + "' >'" + (folder / "piped.srt").string() + "'");
    EXPECT_EQ(Text::trimmed(piped.stdoutText), "143") << piped.stderrText; // 128 + SIGTERM
    EXPECT_NE(piped.stderrText.find("entrada estándar: Operación cancelada."), std::string::npos)
        << piped.stderrText;
    // The shell creates piped.srt for the redirection before the program starts, so the file is
    // expected to exist but to be empty.
    EXPECT_EQ(Files::readAll(folder / "piped.srt"), "") << "nothing reached standard output";

    const auto named = stopped(" '" + source.string() + "'");
    EXPECT_EQ(Text::trimmed(named.stdoutText), "143") << named.stderrText;
    // piped.srt lies outside "files" and does not appear here.
    EXPECT_EQ(files(), (std::set<std::string>{"Movie.en.srt"}));
}

TEST_F(CommandLineSubtitleFileTest, TracksListsASubtitleFileAsOneTrack) {
    const auto source = file("Show.en.ass", Testing::sampleASS);
    const auto human = cli({"tracks", source.string()});
    ASSERT_EQ(human.status, 0) << human.stderrText;
    EXPECT_NE(human.stdoutText.find("#0  ass  inglés  (1 eventos)"), std::string::npos) << human.stdoutText;
    // The only track is also the one that a translation would pick.
    EXPECT_NE(human.stdoutText.find("Pista para traducir: #0"), std::string::npos);
    const auto json = nlohmann::json::parse(cli({"tracks", "--json", source.string()}).stdoutText);
    ASSERT_EQ(json["tracks"].size(), 1U) << json;
    EXPECT_EQ(json["tracks"][0]["codec"], "ass");
}

// One run of `translate -`. An empty `output` with status 0 means that the result is checked by a
// fragment instead of in full; with another status, standard output must be empty.
struct PipeCase {
    std::string what;
    std::vector<std::string> flags;
    std::string input;
    int status;
    std::string output;
};

TEST_F(CommandLineSubtitleFileTest, ADashPipesStandardInputToStandardOutput) {
    // The format is recognised from the content unless --format names one, and then the named one
    // holds: the same ASS text passes untold and fails as SubRip. The last input gives its length
    // because it begins with a zero byte, at which a plain C string would end.
    const std::vector<PipeCase> cases = {
        {"SubRip by content", {}, Testing::sampleSubRip, 0, translatedSample},
        {"SubRip as told, with CRLF, which it keeps",
         {"--format", "srt"},
         withCRLF(Testing::sampleSubRip),
         0,
         withCRLF(translatedSample)},
        {"ASS by content", {}, Testing::sampleASS, 0, ""},
        {"ASS told SubRip", {"--format", "srt"}, Testing::sampleASS, 1, ""},
        {"nothing", {}, "", 1, ""},
        {"bytes that are no text", {}, std::string("\0\x81\x01", 3), 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::string> arguments = {"translate", "--provider", "echo"};
        arguments.insert(arguments.end(), c.flags.begin(), c.flags.end());
        arguments.emplace_back("-");
        const auto result = cli(arguments, c.input);
        EXPECT_EQ(result.status, c.status) << result.stderrText;
        if (c.status != 0) {
            EXPECT_EQ(result.stdoutText, "") << "nothing but the translation on standard output";
            EXPECT_TRUE(result.stderrText.find("entrada estándar: ") != std::string::npos)
                << result.stderrText;
        } else if (!c.output.empty()) {
            EXPECT_EQ(result.stdoutText, c.output);
        } else {
            // The italic tags of ASS have to come through the translation in their places.
            EXPECT_NE(result.stdoutText.find("[ES] {\\i1}Hello{\\i0} there."), std::string::npos)
                << result.stdoutText;
        }
    }
    EXPECT_TRUE(files().empty());
    // "-" names no file: a cache entry called after it would be the same one for quite different
    // piped texts.
    EXPECT_FALSE(fs::exists(commandLine.dataHome() / "DoravIVA" / "Cache" / "-.json"));
}

TEST_F(CommandLineSubtitleFileTest, ADashStandsAloneWithoutOutputOrJSON) {
    // A dash goes with neither a second input, nor --json, nor --output; --format is for the dash
    // alone, and vtt is not accepted there. No a.srt is created, yet the expected status is 2, for
    // wrong arguments, and not that of a file that cannot be read.
    for (const auto& arguments : std::vector<std::vector<std::string>>{
             {"translate", "-", (folder / "files" / "a.srt").string()},
             {"translate", "--json", "-"},
             {"translate", "--output", "x.srt", "-"},
             {"translate", "--format", "srt", (folder / "files" / "a.srt").string()},
             {"translate", "--format", "vtt", "-"},
         }) {
        // The input is empty, so a dash that was wrongly accepted would end in status 1, like the
        // "nothing" case above, and be told apart from 2.
        const auto result = cli(arguments, "");
        EXPECT_EQ(result.status, 2) << Text::joined(arguments, " ");
        EXPECT_EQ(result.stdoutText, "");
    }
}

} // namespace
} // namespace TalvoKit
