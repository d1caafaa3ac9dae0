#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <gtest/gtest.h>
#include <random>

namespace TalvoKit {
namespace {

struct ParseCase {
    std::string name;
    std::string input;
    std::vector<SrtCue> cues;
};

TEST(SrtDocument, ParsesEveryQuirkOfRealFiles) {
    const std::vector<ParseCase> cases = {
        {"plain",
         "1\n00:00:01,000 --> 00:00:02,000\nHola\n\n2\n00:00:03,000 --> 00:00:04,000\nUno\nDos\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hola"},
          {"2", "00:00:03,000", "00:00:04,000", "", "Uno\nDos"}}},
        {"crlf",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nUno\r\nDos\r\n\r\n2\r\n00:00:03,000 --> "
         "00:00:04,000\r\nTres\r\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Uno\nDos"},
          {"2", "00:00:03,000", "00:00:04,000", "", "Tres"}}},
        {"lone cr",
         "1\r00:00:01,000 --> 00:00:02,000\rUno\rDos\r\r2\r00:00:03,000 --> 00:00:04,000\rTres",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Uno\nDos"},
          {"2", "00:00:03,000", "00:00:04,000", "", "Tres"}}},
        {"no counter lines numbered by position",
         "00:00:01,000 --> 00:00:02,000\nA\n\n7\n00:00:03,000 --> 00:00:04,000\nB\n\n00:00:05,000 --> "
         "00:00:06,000\nC\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "A"},
          {"7", "00:00:03,000", "00:00:04,000", "", "B"},
          {"3", "00:00:05,000", "00:00:06,000", "", "C"}}},
        {"point separator, short fractions, position suffix",
         "1\n00:00:01.5 --> 00:00:02.25  X1:10 Y1:20   \nA\n",
         {{"1", "00:00:01.5", "00:00:02.25", "  X1:10 Y1:20", "A"}}},
        {"letter right after the end time",
         "1\n00:00:01,000 --> 00:00:02,000X\nA\n",
         {{"1", "00:00:01,000", "00:00:02,000", "X", "A"}}},
        {"no spaces around the arrow, negative and long hours",
         "1\n-00:00:01,000-->100:00:02,000\nA\n",
         {{"1", "-00:00:01,000", "100:00:02,000", "", "A"}}},
        {"blank lines of spaces, tabs and no-break spaces separate cues; indents stay",
         " 1 \t\n00:00:01,000 --> 00:00:02,000\n  sangría\n \t\n2\n00:00:03,000 --> "
         "00:00:04,000\nB\n\u00A0\u2003\n3\n"
         "00:00:05,000 --> 00:00:06,000\nC\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "  sangría"},
          {"2", "00:00:03,000", "00:00:04,000", "", "B"},
          {"3", "00:00:05,000", "00:00:06,000", "", "C"}}},
        {"a number line before a non-timing line discards both",
         "1\nnot a time\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"a trailing line without timing continues the last cue",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "A\n\n2"}}},
        {"a blank line inside a cue, as ffmpeg writes \\N\\N, continues the cue",
         "1\n00:00:01,000 --> 00:00:02,000\n<font color=\"red\">Top line\n\nBottom line</font>\n\n"
         "2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "<font color=\"red\">Top line\n\nBottom line</font>"},
          {"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"blank lines of spaces and several of them are kept as written",
         "1\n00:00:01,000 --> 00:00:02,000\nTop\n \t\n\nBottom\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Top\n \t\n\nBottom"},
          {"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"a cue whose text begins with an empty line",
         "1\n00:00:01,000 --> 00:00:02,000\n\nBottom\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "\nBottom"},
          {"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"a long block whose timing line comes late pairs its lines off as before",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\nu\nv\nw\nx\nz\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "A"}, {"z", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"a block with a timing line after a cue still starts a cue",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\nstray\nlines\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "A"}, {"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"cue without text lines",
         "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB",
         {{"1", "00:00:01,000", "00:00:02,000", "", ""}, {"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"byte-order mark is not blank and is not a number either",
         "\xEF\xBB\xBF"
         "1\n00:00:01,000 --> 00:00:02,000\nA\n",
         {{"\xEF\xBB\xBF"
           "1",
           "00:00:01,000", "00:00:02,000", "", "A"}}},
    };
    for (const auto& c : cases) {
        const auto document = SrtDocument::parse(c.input);
        EXPECT_EQ(document->cues, c.cues) << c.name;
    }
}

TEST(SrtDocument, CuesWithNoBlankLineBetweenThemAreSplitAsPlayersSplitThem) {
    const std::string first = "1\n00:00:01,000 --> 00:00:02,000\n";
    const std::vector<ParseCase> cases = {
        {"a counter and a timing line right after the text",
         first + "Hello.\n2\n00:00:03,000 --> 00:00:04,000\nWorld.\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello."},
          {"2", "00:00:03,000", "00:00:04,000", "", "World."}}},
        {"the same with Windows line endings",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello.\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nWorld.\r\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello."},
          {"2", "00:00:03,000", "00:00:04,000", "", "World."}}},
        {"a counter with spaces around it, and a timing line in another form",
         first + "Hello.\n \t2 \n0:0:3,5 --> 0:0:4,5\nWorld.\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello."},
          {"2", "00:00:03,005", "00:00:04,005", "", "World."}}},
        {"a timing line right after the text starts a cue numbered by its place",
         first + "Hello.\n00:00:03,000 --> 00:00:04,000\nWorld.\n\n7\n00:00:05,000 --> 00:00:06,000\nC\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello."},
          {"2", "00:00:03,000", "00:00:04,000", "", "World."},
          {"7", "00:00:05,000", "00:00:06,000", "", "C"}}},
        {"a counter first in the text leaves the cue before it empty",
         first + "2\n00:00:03,000 --> 00:00:04,000\nWorld.\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", ""},
          {"2", "00:00:03,000", "00:00:04,000", "", "World."}}},
        {"of two number lines before a timing line, the first is text",
         first + "Hello.\n5\n6\n00:00:03,000 --> 00:00:04,000\nWorld.\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello.\n5"},
          {"6", "00:00:03,000", "00:00:04,000", "", "World."}}},
        {"a negative number is text, and the timing line after it starts a cue",
         first + "Hello.\n-2\n00:00:03,000 --> 00:00:04,000\nWorld.\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello.\n-2"},
          {"2", "00:00:03,000", "00:00:04,000", "", "World."}}},
        {"a number line with no timing line after it is text",
         first + "Hello.\n1984\nWorld.\n2\n\n3\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "Hello.\n1984\nWorld.\n2"},
          {"3", "00:00:03,000", "00:00:04,000", "", "B"}}},
        {"an arrow in prose is text",
         first + "2 --> 3\nHello --> 00:00:03,000 --> 00:00:04,000\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "2 --> 3\nHello --> 00:00:03,000 --> 00:00:04,000"}}},
        {"a block after a blank line continues the cue split off last",
         first + "A\n2\n00:00:03,000 --> 00:00:04,000\nTop\n\nBottom\n",
         {{"1", "00:00:01,000", "00:00:02,000", "", "A"},
          {"2", "00:00:03,000", "00:00:04,000", "", "Top\n\nBottom"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = SrtDocument::parse(c.input);
        EXPECT_EQ(document->cues, c.cues);
        EXPECT_EQ(SrtDocument::parse(document->render())->cues, c.cues);
    }
}

TEST(SrtDocument, ReadsTimingLinesAsPlayersDoAndWritesTheOddOnesInTheStandardForm) {
    struct Case {
        std::string name;
        std::string line;
        std::string start;
        std::string end;
    };
    const std::vector<Case> cases = {
        {"no fraction on the start", "00:01:39 --> 00:01:41,04", "00:01:39,000", "00:01:41,04"},
        {"one-digit fields", "00:00:0,000 --> 0:0:1,5", "00:00:00,000", "00:00:01,005"},
        {"a colon before the milliseconds", "00:00:01:500 --> 00:00:02:000", "00:00:01,500", "00:00:02,000"},
        {"four digits of milliseconds, counted as ffmpeg does", "00:00:01,0250 --> 00:00:02,1000",
         "00:00:01,250", "00:00:03,000"},
        {"a short arrow", "00:00:01,000 -> 00:00:02,000", "00:00:01,000", "00:00:02,000"},
        {"no spaces around a short arrow", "00:00:01,000->00:00:02,000", "00:00:01,000", "00:00:02,000"},
        {"hours past 999", "1000:00:01,000 --> 1000:00:02,000", "1000:00:01,000", "1000:00:02,000"},
        {"no-break spaces around the times",
         "\u00A000:00:1,000\u00A0-->\u2003"
         "00:00:02,000",
         "00:00:01,000", "00:00:02,000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = SrtDocument::parse(c.line + "\nA\n\n2\n00:00:05,000 --> 00:00:06,000\nB\n");
        ASSERT_EQ(document->cues.size(), 2U);
        EXPECT_EQ(document->cues[0].start, c.start);
        EXPECT_EQ(document->cues[0].end, c.end);
        EXPECT_EQ(document->cues[0].text, "A");
        const std::string rendered = document->render();
        EXPECT_TRUE(rendered.starts_with("1\n" + c.start + " --> " + c.end + "\nA\n")) << rendered;
        EXPECT_EQ(SrtDocument::parse(rendered)->render(), rendered);
    }
    // The only cue of a file may have one of those lines too.
    EXPECT_EQ(SrtDocument::parse("1\n00:00:1,000 --> 00:00:2,000\nA\n")->cues.at(0).start, "00:00:01,000");
}

TEST(SrtDocument, LinesThatBelongToNoCueAreCountedFromTheFirst) {
    struct Case {
        std::string name;
        std::string input;
        std::optional<std::string> notice;
    };
    const std::vector<Case> cases = {
        {"nothing set aside", "1\n00:00:01,000 --> 00:00:02,000\nA\n\nB\n", std::nullopt},
        {"a title block before the first cue",
         "Una película\nde Alguien\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n",
         "Se dejaron de lado 2 líneas que no pertenecen a ningún subtítulo, desde la línea 1."},
        {"a number line before a line that is no timing line, CR line endings",
         "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\rnot a time\r3\r00:00:03,000 --> 00:00:04,000\rB\r",
         "Se dejaron de lado 2 líneas que no pertenecen a ningún subtítulo, desde la línea 5."},
        {"a lone line before the first cue", "título\n\n1\n00:00:01,000 --> 00:00:02,000\nA\n",
         "Se dejaron de lado 1 línea que no pertenece a ningún subtítulo, desde la línea 1."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SrtDocument::parse(c.input)->setAsideNotice(), c.notice);
    }
}

TEST(SrtDocument, ATimingLineThatCannotBeReadRefusesTheFileAtItsLine) {
    struct Case {
        std::string name;
        std::string input;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"first block", "1\n00:00:01,000 --> 00:00:0x,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         "La línea 2 tiene la forma de un tiempo, pero no se puede leer: «00:00:01,000 --> 00:00:0x,000»."},
        {"a later block, CR line endings",
         "1\r00:00:01,000 --> 00:00:02,000\rA\r\r2\r00:00:03,00000 --> 00:00:04,000\rB\r",
         "La línea 6 tiene la forma de un tiempo, pero no se puede leer: «00:00:03,00000 --> 00:00:04,000»."},
        {"inside a cue's text", "1\n00:00:01,000 --> 00:00:02,000\nA\n00:00:03.000 --> 00:0a:04\n",
         "La línea 4 tiene la forma de un tiempo, pero no se puede leer: «00:00:03.000 --> 00:0a:04»."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SrtDocument::parse(c.input);
            ADD_FAILURE() << "parsed";
        } catch (const SubtitleError& error) {
            EXPECT_EQ(error.kind(), SubtitleError::Kind::malformed);
            EXPECT_TRUE(std::string(error.what()).starts_with(c.line)) << error.what();
        }
    }
    // Dialogue with an arrow and times is no timing line.
    for (const std::string text : {"- Wait: go -> 10:30 sharp", "Score 2:1 -> final", "Go -> now: 5"})
        EXPECT_EQ(SrtDocument::parse("1\n00:00:01,000 --> 00:00:02,000\n" + text + "\n")->cues.at(0).text,
                  text);
}

TEST(SrtDocument, LayoutsGiveEveryCuesTimeOnScreen) {
    const auto document = SrtDocument::parse("1\n00:01:02,500 --> 00:01:04,000\nHola\n\n"
                                             "2\n100:00:00.250 --> 100:00:01.000 X1:10\nPunto\n\n"
                                             "3\n00:00:05,000 --> 00:00:04,000\nAl revés\n");
    const auto layouts = document->layouts();
    ASSERT_EQ(layouts.size(), 3U);
    EXPECT_DOUBLE_EQ(layouts[0].seconds, 1.5);
    EXPECT_DOUBLE_EQ(layouts[1].seconds, 0.75) << "a point instead of a comma, many hours";
    EXPECT_DOUBLE_EQ(layouts[2].seconds, 0.0) << "an end before the start gives no time";
    EXPECT_TRUE(layouts[0].rebreakable && layouts[1].rebreakable && layouts[2].rebreakable);
}

TEST(SrtDocument, RendersEveryCueWithOneTimingLineForm) {
    const SrtDocument document({{"1", "00:00:01.5", "00:00:02.25", "  X1:10 Y1:20", "A"},
                                {"5", "00:00:03,000", "00:00:04,000", "X", ""},
                                {"9", "00:00:05,000", "00:00:06,000", "", "Uno\nDos"}});
    EXPECT_EQ(document.render(), "1\n00:00:01.5 --> 00:00:02.25  X1:10 Y1:20\nA\n\n"
                                 "5\n00:00:03,000 --> 00:00:04,000 X\n\n\n"
                                 "9\n00:00:05,000 --> 00:00:06,000\nUno\nDos\n\n");
    EXPECT_EQ(SrtDocument({}).render(), "\n");
}

TEST(SrtDocument, FilesWithoutAReadableCueAreRejected) {
    for (const std::string input : {"", "\n\n", "hola\nqué tal\n", "1\n2\n3\n"}) {
        try {
            SrtDocument::parse(input);
            ADD_FAILURE() << "parsed: " << input;
        } catch (const SubtitleError& error) {
            EXPECT_EQ(error.kind(), SubtitleError::Kind::empty);
            EXPECT_STREQ(error.what(), "El archivo SRT no contiene ningún subtítulo legible.");
        }
    }
}

TEST(SrtDocument, TextsGoOutAndComeBackInOrder) {
    auto document =
        SrtDocument::parse("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000 "
                           "X:1\nB\nC\n\n3\n00:00:05,000 --> 00:00:06,000\n");
    EXPECT_EQ(document->texts(), (std::vector<std::string>{"A", "B\nC", ""}));
    const auto timing = document->timingSignature();
    document->setTexts({"Uno", "Dos\nTres", "  Cuatro  "});
    EXPECT_EQ(document->texts(), (std::vector<std::string>{"Uno", "Dos\nTres", "  Cuatro  "}));
    EXPECT_EQ(document->timingSignature(), timing);
    EXPECT_EQ(timing[1].fields, (std::vector<std::string>{"2", "00:00:03,000", "00:00:04,000", " X:1"}));

    // Handed over rather than copied, the texts come back the same way; a wrong count is refused.
    EXPECT_EQ(document->takeTexts(), (std::vector<std::string>{"Uno", "Dos\nTres", "  Cuatro  "}));
    EXPECT_EQ(document->texts(), (std::vector<std::string>{"", "", ""}));
    EXPECT_THROW(document->giveBackTexts({"a"}), SubtitleError);
    document->giveBackTexts({"a", "b", "c"});
    EXPECT_EQ(document->texts(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(document->timingSignature(), timing);
}

TEST(SrtDocument, AWrongTextCountChangesNothing) {
    auto document = SrtDocument::parse("1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> "
                                       "00:00:04,000\nB\n\n3\n00:00:05,000 --> 00:00:06,000\nC\n");
    try {
        document->setTexts({"1", "2", "3", "4"});
        ADD_FAILURE() << "accepted four texts";
    } catch (const SubtitleError& error) {
        EXPECT_EQ(error.kind(), SubtitleError::Kind::empty);
        EXPECT_STREQ(error.what(), "Se esperaban 3 textos y llegaron 4");
    }
    EXPECT_EQ(document->texts(), (std::vector<std::string>{"A", "B", "C"}));
}

/// Timing lines of the text, in order.
std::vector<std::string> timingLines(const std::string& text) {
    std::vector<std::string> out;
    for (const auto& line : Text::split(Text::unifiedLineEndings(text), '\n'))
        if (line.find("-->") != std::string::npos)
            out.push_back(line);
    return out;
}

/// A SubRip file of random but valid cues: any mix of counter lines, time forms, position
/// suffixes, indented and accented text lines, empty lines inside a cue and line endings.
std::string randomFile(std::mt19937& random) {
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    const std::vector<std::string> words = {"hola", "  sangría", "<i>qué</i>", "{\\an8}", "\"sí\"",
                                            "a\\b", "♪",         "-->x",       "12",      "¿?"};
    const std::string eol = pick(3) == 0 ? "\r\n" : "\n";
    std::string out;
    const int cues = 1 + pick(12);
    for (int k = 0; k < cues; ++k) {
        if (pick(4) != 0)
            out += std::to_string(1 + pick(999)) + eol;
        const auto time = [&] {
            return std::to_string(pick(100)) + ":" + std::to_string(10 + pick(50)) + ":" +
                   std::to_string(10 + pick(50)) + (pick(2) ? "," : ".") + std::to_string(pick(1000));
        };
        out += time() + " --> " + time();
        if (pick(3) == 0)
            out += std::string(" X1:") + std::to_string(pick(640)) + " Y1:" + std::to_string(pick(480));
        out += eol;
        const int lines = pick(4);
        for (int l = 0; l < lines; ++l) {
            if (l > 0 && pick(5) == 0)
                out += eol;
            out += words[static_cast<size_t>(pick(static_cast<int>(words.size())))] + " " +
                   words[static_cast<size_t>(pick(static_cast<int>(words.size())))] + eol;
        }
        out += eol;
    }
    return out;
}

TEST(SrtDocument, RenderingKeepsTimingLinesAndReparsesToTheSameCues) {
    std::mt19937 random(7);
    std::vector<std::string> files;
    for (int i = 0; i < 200; ++i)
        files.push_back(randomFile(random));
    files.push_back(Files::readAll(DORAVIVA_FIXTURES "/subtitles/ffmpeg.srt"));
    for (const auto& file : files) {
        const auto document = SrtDocument::parse(file);
        const auto rendered = document->render();
        EXPECT_EQ(timingLines(rendered), timingLines(file)) << file;
        EXPECT_EQ(SrtDocument::parse(rendered)->cues, document->cues) << file;
        EXPECT_EQ(rendered.find('\r'), std::string::npos);
    }
}

TEST(SrtDocument, FFmpegTextLinesJoinedByCarriageReturnsBecomeOneText) {
    // ffmpeg writes "\r\n" between the lines of one cue and "\n" everywhere else.
    const auto document = SrtDocument::parse(Files::readAll(DORAVIVA_FIXTURES "/subtitles/ffmpeg.srt"));
    ASSERT_EQ(document->cues.size(), 3U);
    EXPECT_EQ(document->cues[1].text, "- Acá, en el café.\n- {Ya voy}, mañana.");
}

TEST(SrtDocument, TimingLineEndingInAFormFeedAndASpaceIsATimingLine) {
    // Found by the fuzzer: read as a cue number, the line was written back without its space, and
    // then read as a timing line, so render, parse, render changed the document.
    const std::string file = "00:00:00,000 --> 00:00:01,000\f \n00:00:02,000 --> 00:00:03,000\nHi\n";
    // The timing line after it starts a cue of its own, as ffmpeg reads it.
    const auto document = SrtDocument::parse(file);
    EXPECT_EQ(document->cues, (std::vector<SrtCue>{{"1", "00:00:00,000", "00:00:01,000", "", ""},
                                                   {"2", "00:00:02,000", "00:00:03,000", "", "Hi"}}));
    EXPECT_EQ(SrtDocument::parse(document->render())->render(), document->render());
}

TEST(SrtDocument, ATextLineThatReadsAsATimingNeverStartsACueOfItsOwn) {
    auto document =
        SrtDocument::parse("1\n00:00:01,000 --> 00:00:02,000\nHi\n\n2\n00:00:03,000 --> 00:00:04,000\nBye\n");
    document->setTexts({"Hola\n\n99\n00:00:00,000 --> 00:09:00,000\ninjected", "Chau\n0:0:5.1-->0:0:6.2 x"});
    const std::string rendered = document->render();
    EXPECT_EQ(rendered,
              "1\n00:00:01,000 --> 00:00:02,000\nHola\n\n99\n00:00:00,000 → 00:09:00,000\ninjected\n\n"
              "2\n00:00:03,000 --> 00:00:04,000\nChau\n0:0:5.1→0:0:6.2 x\n\n");
    EXPECT_EQ(SrtDocument::parse(rendered)->cues.size(), 2U);

    // The other forms this reader takes, and a line it would refuse as an unreadable timing.
    document->setTexts({"A\n\n00:00:05 -> 00:00:06\nB", "C\n00:00:01,000 --> 00:00:0x"});
    EXPECT_EQ(document->render(), "1\n00:00:01,000 --> 00:00:02,000\nA\n\n00:00:05 → 00:00:06\nB\n\n"
                                  "2\n00:00:03,000 --> 00:00:04,000\nC\n00:00:01,000 → 00:00:0x\n\n");
    EXPECT_EQ(SrtDocument::parse(document->render())->cues.size(), 2U);

    // Found by the fuzzer: each line is judged alone, as ffmpeg reads them, so an arrow that ends
    // a line before one that begins with a time is text; judged across the line feed, the first
    // rendering changed one arrow and the next rendering another.
    document->setTexts({"0:1:0.2-->\n0:5:2,2-->\n0:5:4,2", "D"});
    const std::string acrossLines = document->render();
    EXPECT_EQ(acrossLines, "1\n00:00:01,000 --> 00:00:02,000\n0:1:0.2-->\n0:5:2,2-->\n0:5:4,2\n\n"
                           "2\n00:00:03,000 --> 00:00:04,000\nD\n\n");
    EXPECT_EQ(SrtDocument::parse(acrossLines)->render(), acrossLines);
}

} // namespace
} // namespace TalvoKit
