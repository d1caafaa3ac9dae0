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
        {"too many fraction digits is not a timing line",
         "1\n00:00:01,0000 --> 00:00:02,000\nA\n\n2\n"
         "00:00:03,000 --> 00:00:04,000\nB\n",
         {{"2", "00:00:03,000", "00:00:04,000", "", "B"}}},
    };
    for (const auto& c : cases) {
        const auto document = SrtDocument::parse(c.input);
        EXPECT_EQ(document->cues, c.cues) << c.name;
    }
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
    for (const std::string input :
         {"", "\n\n", "hola\nqué tal\n", "1\n2\n3\n", "1\n00:00:01 --> 00:00:02\nA\n"}) {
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
    const auto document = SrtDocument::parse(file);
    ASSERT_EQ(document->cues.size(), 1U);
    EXPECT_EQ(document->cues[0].start, "00:00:00,000");
    EXPECT_EQ(document->cues[0].extra, "");
    EXPECT_EQ(document->cues[0].text, "00:00:02,000 --> 00:00:03,000\nHi");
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
}

} // namespace
} // namespace TalvoKit
