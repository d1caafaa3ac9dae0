#include "Support/IsolatedCommandLine.h"
#include "Support/Media.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Translate/BlockProtocol.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <tuple>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using namespace Testing;

/// One cue as a player shows it: its times and its text.
struct Shown {
    std::string start;
    std::string end;
    std::string text;
    bool operator<(const Shown& other) const {
        return std::tie(start, end, text) < std::tie(other.start, other.end, other.text);
    }
};

/// The cues of subtitle stream `stream` of `file` as ffmpeg reads them, converted to SubRip by
/// ffmpeg itself, sorted by time: a reader independent of the program's own.
std::vector<Shown> shownBy(const fs::path& file, std::size_t stream, const fs::path& folder) {
    const fs::path converted = folder / ("shown-" + std::to_string(stream) + ".srt");
    makeWithFFmpeg(
        {"-i", file.string(), "-map", "0:s:" + std::to_string(stream), "-c:s", "srt", converted.string()});
    std::vector<Shown> cues;
    const auto document = SrtDocument::parse(Files::readAll(converted));
    for (const auto& cue : document->cues)
        cues.push_back({cue.start, cue.end, cue.text});
    std::sort(cues.begin(), cues.end());
    fs::remove(converted);
    return cues;
}

/// A SubRip time, "00:00:01,020", in milliseconds.
int milliseconds(const std::string& time) {
    return ((std::stoi(time.substr(0, 2)) * 60 + std::stoi(time.substr(3, 2))) * 60 +
            std::stoi(time.substr(6, 2))) *
               1000 +
           std::stoi(time.substr(9, 3));
}

/// Whether `translated` shows each cue of `english` at its time, translated by the echo engine.
/// An ASS track keeps centiseconds: a time a player shows may differ by less than one.
void expectShownAsTranslated(const std::vector<Shown>& english, const std::vector<Shown>& translated) {
    ASSERT_EQ(translated.size(), english.size());
    for (std::size_t k = 0; k < english.size(); ++k) {
        SCOPED_TRACE(english[k].text);
        EXPECT_LT(std::abs(milliseconds(translated[k].start) - milliseconds(english[k].start)), 10)
            << translated[k].start << " for " << english[k].start;
        EXPECT_LT(std::abs(milliseconds(translated[k].end) - milliseconds(english[k].end)), 10)
            << translated[k].end << " for " << english[k].end;
        EXPECT_NE(translated[k].text.find("[ES] "), std::string::npos) << translated[k].text;
    }
}

constexpr const char* zeroLength = "1\n00:00:01,000 --> 00:00:02,000\nFirst.\n\n"
                                   "2\n00:00:03,000 --> 00:00:03,000\nZero.\n\n"
                                   "3\n00:00:04,000 --> 00:00:05,000\nLast.\n";
constexpr const char* coordinates = "1\n00:00:01,000 --> 00:00:02,000  X1:40 X2:600 Y1:20 Y2:50\nTop.\n\n"
                                    "2\n00:00:03,000 --> 00:00:04,000  X1:40 X2:600 Y1:400 Y2:450\nBottom.\n";

std::string scriptWith(const std::string& events) {
    const std::string script = sampleASS;
    return script.substr(0, script.find("Dialogue:")) + events;
}

class CommandLinePlayerViewTest : public ::testing::Test {
protected:
    fs::path video(const std::string& name, const fs::path& subtitles,
                   const std::vector<std::string>& options) const {
        auto arguments = tinyVideoInput(6);
        arguments.insert(arguments.end(), {"-f", "lavfi", "-i", "sine=d=6", "-i", subtitles.string(), "-map",
                                           "0", "-map", "1", "-map", "2", "-metadata:s:s:0", "language=eng"});
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.push_back((folder / name).string());
        makeWithFFmpeg(arguments);
        return folder / name;
    }

    ProcessResult translate(const fs::path& source, const std::vector<std::string>& extra = {}) const {
        std::vector<std::string> arguments = {"translate", "--provider", "echo", "--no-cache"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        arguments.push_back(source.string());
        return commandLine.run(arguments);
    }

    TemporaryFolder folder;
    IsolatedCommandLine commandLine{folder.path()};
};

TEST_F(CommandLinePlayerViewTest, EveryVideoComesBackWithItsSpanishCuesAtTheEnglishOnesTimes) {
    const auto srt = folder.write("zero.srt", zeroLength);
    const auto comments =
        folder.write("comments.ass", scriptWith("Comment: 0,0:00:00.50,0:00:01.00,Default,,0,0,0,,note\n"
                                                "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,One\n"
                                                "Comment: 0,0:00:02.50,0:00:03.00,Default,,0,0,0,,x\n"
                                                "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Two\n"));
    const auto unsorted =
        folder.write("unsorted.ass", scriptWith("Dialogue: 0,0:00:04.00,0:00:05.00,Sign,,0,0,0,,Exit\n"
                                                "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n"
                                                "Dialogue: 0,0:00:02.50,0:00:03.50,Sign,,0,0,0,,Shop\n"));
    const std::vector<std::string> mkv = {"-c:v", "mpeg4", "-c:a", "aac"};
    const auto aacMP4 = video("aac.mp4", srt, {"-c:v", "mpeg4", "-c:a", "aac", "-c:s", "mov_text"});
    const auto plainMKV = video("plain.mkv", srt, mkv);
    struct Case {
        std::string name;
        fs::path source;
        std::vector<std::string> options;
        fs::path output;
    };
    const std::vector<Case> cases = {
        {"a timeline that starts at one second",
         video("late.mkv", srt, {"-c:v", "mpeg4", "-c:a", "aac", "-output_ts_offset", "1"}),
         {},
         folder / "late.es.mkv"},
        {"WebM with Opus, whose timeline starts before zero",
         video("opus.webm", srt, {"-c:v", "libvpx", "-c:a", "libopus", "-c:s", "webvtt"}),
         {},
         folder / "opus.es.webm"},
        {"MP4 with AAC", aacMP4, {}, folder / "aac.es.mp4"},
        {"Matroska to MP4",
         plainMKV,
         {"--output", (folder / "plain.es.mp4").string()},
         folder / "plain.es.mp4"},
        {"MP4 to Matroska", aacMP4, {"--output", (folder / "aac.es.mkv").string()}, folder / "aac.es.mkv"},
        {"a zero-length cue in Matroska", plainMKV, {}, folder / "plain.es.mkv"},
        {"ASS comments in Matroska", video("comments.mkv", comments, mkv), {}, folder / "comments.es.mkv"},
        {"ASS events out of time order in Matroska",
         video("unsorted.mkv", unsorted, mkv),
         {},
         folder / "unsorted.es.mkv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = translate(c.source, c.options);
        ASSERT_EQ(result.status, 0) << result.stderrText;
        // The copy keeps the English track beside the new one, which comes last; ffmpeg may move
        // the copy's whole timeline (AAC's priming, Opus's pre-skip), both tracks alike.
        const auto english = shownBy(c.output, 0, folder.path());
        const auto source = shownBy(c.source, 0, folder.path());
        ASSERT_EQ(english.size(), source.size());
        for (std::size_t k = 0; k < source.size(); ++k)
            EXPECT_EQ(english[k].text, source[k].text);
        expectShownAsTranslated(english, shownBy(c.output, 1, folder.path()));
    }
}

TEST_F(CommandLinePlayerViewTest, EverySubtitleFileComesBackWithItsCuesAtTheirTimes) {
    const std::string indented = [] {
        std::string script = scriptWith("Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hi\n");
        for (std::size_t at = 0; at != std::string::npos; at = script.find('\n', at + 1))
            script.insert(at == 0 ? 0 : at + 1, "  ");
        return script.substr(0, script.size() - 2);
    }();
    struct Case {
        std::string name;
        std::string file;
        std::string text;
        std::string output;
        std::vector<Shown> shown; // none: as ffmpeg shows the source
    };
    const std::vector<Case> cases = {
        {"a zero-length cue", "zero.en.srt", zeroLength, "zero.es.srt", {}},
        {"SubRip coordinates", "dvd.en.srt", coordinates, "dvd.es.srt", {}},
        // ffmpeg reads nothing of an indented script: the translation is written unindented,
        // with the times we read, so that players read it.
        {"an indented ASS script",
         "indented.en.ass",
         indented,
         "indented.es.ass",
         {{"00:00:01,000", "00:00:02,000", "Hi"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto source = folder.write(c.file, c.text);
        const auto result = translate(source);
        ASSERT_EQ(result.status, 0) << result.stderrText;
        expectShownAsTranslated(c.shown.empty() ? shownBy(source, 0, folder.path()) : c.shown,
                                shownBy(folder / c.output, 0, folder.path()));
    }
}

TEST_F(CommandLinePlayerViewTest, NoLineAModelOrAFileSlipsInIsLostToAPlayer) {
    // A model whose marker lines end in spaces and CRLF, with a line of spaces before every text,
    // and after the second one a counter and a timing line of its own, as a SubRip cue has them.
    ScriptedServer server;
    server.answerWith([](const Received& request) -> Answer {
        const std::string prompt = nlohmann::json::parse(request.body)["messages"][1]["content"];
        std::string content = "PONG";
        if (const auto at = prompt.rfind(BlockProtocol::header); at != std::string::npos) {
            content.clear();
            for (const auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
                content += BlockProtocol::marker(number) + "  \r\n  \r\nES " + text +
                           (number == 2 ? "\r\n\r\n3\r\n00:00:09,000 --> 00:00:10,000\r\nmás" : "") + "\r\n";
        }
        return {200, nlohmann::json{{"choices", {{{"message", {{"content", content}}}}}}}.dump()};
    });
    // Two cues with no blank line between them: players show both.
    const auto source = folder.write("talk.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nOne.\n"
                                                    "2\n00:00:03,000 --> 00:00:04,000\nTwo.\n\n"
                                                    "3\n00:00:05,000 --> 00:00:06,000\nThree.\n");
    const auto result = commandLine.run({"translate", "--provider", "local", "--base-url", server.url("/v1"),
                                         "--model", "m", "--no-cache", "--no-brief", source.string()});
    ASSERT_EQ(result.status, 0) << result.stderrText;
    const auto shown = shownBy(folder / "talk.es.srt", 0, folder.path());
    ASSERT_EQ(shown.size(), 3U);
    // The cue the model made up after the second text is no part of its translation, whatever
    // line endings the answer has.
    const std::vector<std::string> texts = {"ES One.", "ES Two.", "ES Three."};
    for (std::size_t k = 0; k < texts.size(); ++k) {
        EXPECT_EQ(shown[k].text, texts[k]);
        EXPECT_EQ(shown[k].start, "00:00:0" + std::to_string(2 * k + 1) + ",000");
    }
    EXPECT_NE(result.stdoutText.find("Se quitaron de las líneas [\"1\", \"2\", \"3\"] líneas en blanco"),
              std::string::npos)
        << result.stdoutText;
}

} // namespace
} // namespace TalvoKit
