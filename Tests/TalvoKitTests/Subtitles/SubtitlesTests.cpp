/*
 * Exercises the path a subtitle file takes through Subtitles: bytes are decoded to text, the
 * format is settled from content and name, the document is parsed, and later it is written out and
 * its timing compared with the source. Tests that need real files use a fixture with its own
 * temporary folder; the others work on strings in memory. Expected failures are checked by their
 * kind or exact message, so rewording an error breaks tests here.
 */
#include "Support/RealWorldSubtitles.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

const std::string threeCues = "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n\n"
                              "3\n00:00:05,000 --> 00:00:06,000\nC\n";
// There is no Format line, so the parser has to fall back on its default order of columns.
const std::string oneEvent = "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hola\n";

// Gives each test a fresh folder, created before it and removed with all its contents afterwards.
class SubtitlesTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The new UUID keeps test processes that run at the same time out of each other's files.
        folder = Files::temporaryDirectory() / ("subtitles-test-" + Files::newUUID());
        fs::create_directories(folder);
    }
    void TearDown() override { fs::remove_all(folder); }

    // Writes the bytes as given, with no conversion, and returns the path ready to pass on. Using
    // a name again within a test replaces the earlier content.
    fs::path file(const std::string& name, std::string_view bytes) const {
        Files::write(folder / name, bytes);
        return folder / name;
    }

    fs::path folder;
};

struct DecodeCase {
    std::string name;
    std::string bytes;
    std::string text;
};

TEST_F(SubtitlesTest, ReadTextDecodesWhatFilesReallyHold) {
    // The lenient reading: bytes that are not valid UTF-8 are taken as Windows-1252, where \x80 is
    // the euro sign. \x81 has no character there, so a file holding it is read wholly as Latin-1
    // and the byte becomes U+0081.
    const std::vector<DecodeCase> cases = {
        {"valid UTF-8 stays", "canción ñandú €", "canción ñandú €"},
        {"byte-order mark goes",
         "\xEF\xBB\xBF"
         "1\nsí",
         "1\nsí"},
        {"only the first mark goes",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "x",
         "\xEF\xBB\xBF"
         "x"},
        {"Windows-1252 accents and quotes", "Canci\xF3n \x93s\xED\x94 \x80", "Canción “sí” €"},
        {"an unassigned Windows-1252 byte leaves the file to Latin-1", "caf\xE9 \x81", "café \u0081"},
        {"empty file", "", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Subtitles::readText(file("decode", c.bytes)), c.text) << c.name;
    // A missing file is a file system error, not a SubtitleError and not an empty text.
    EXPECT_THROW(Subtitles::readText(folder / "missing.srt"), fs::filesystem_error);
}

TEST(SubtitlesStrictDecoding, AcceptsTheEncodingsOfRealFilesAndRefusesTheRest) {
    using namespace std::string_literals;
    // A row sets either the text or the error, never both; the loop below picks its check by which
    // one is there.
    struct Case {
        std::string name;
        std::string bytes;
        std::optional<std::string> text;
        std::optional<SubtitleError::Kind> error;
    };
    // Decoding is stricter here than in readText: a repeated mark goes entirely, and an empty
    // input is an error. The s suffix matters for bytes with NULs, since a plain literal would be
    // cut at the first one. Splitting a literal after an escape such as \xBF stops the digit that
    // follows from being read as part of it.
    const std::vector<Case> cases = {
        {"UTF-8", "1\nsí", "1\nsí", {}},
        {"UTF-8 with its mark",
         "\xEF\xBB\xBF"
         "1\nsí",
         "1\nsí",
         {}},
        {"UTF-8 with its mark twice, as a careless converter leaves it",
         "\xEF\xBB\xBF\xEF\xBB\xBF"
         "1\nsí",
         "1\nsí",
         {}},
        {"Windows-1252",
         "1\n00:00:01,000 --> 00:00:02,000\nEst\xE1 bien, se\xF1or: cuesta 5 \x80.\n",
         "1\n00:00:01,000 --> 00:00:02,000\nEstá bien, señor: cuesta 5 €.\n",
         {}},
        {"UTF-16 little-endian, as Notepad writes it",
         "\xFF\xFE"
         "1\0\n\0s\0\xED\0"s,
         "1\nsí",
         {}},
        {"UTF-16 big-endian",
         "\xFE\xFF"
         "\0"
         "1\0\n\0s\0\xED"s,
         "1\nsí",
         {}},
        {"nothing at all", "", {}, SubtitleError::Kind::empty},
        {"only a mark and blank lines", "\xEF\xBB\xBF\r\n \r\n\t", {}, SubtitleError::Kind::empty},
        {"a NUL byte, as in any binary file", "1\n\0\x01\x02"s, {}, SubtitleError::Kind::unreadable},
        {"too little text to tell its encoding",
         "caf\xE9 \x81\x8D",
         {},
         SubtitleError::Kind::unknownEncoding},
        {"a video renamed", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81\x01"s, {}, SubtitleError::Kind::unreadable},
    };
    for (const auto& c : cases) {
        if (c.text) {
            EXPECT_EQ(Subtitles::decode(c.bytes).text, *c.text) << c.name;
            continue;
        }
        try {
            Subtitles::decode(c.bytes).text;
            // Reached only when decode returned normally; without it a missing error would pass in
            // silence.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SubtitleError& error) {
            EXPECT_EQ(error.kind(), *c.error) << c.name;
        }
    }
}

TEST(SubtitlesDecoding, EveryRealWorldShapeIsReadAsItsAuthorWroteItOrRefusedSayingWhy) {
    for (const auto& shape : Testing::RealWorldSubtitles::shapes()) {
        // Adds the shape's quirk to any failure below, as the checks themselves do not say which
        // shape they are on.
        SCOPED_TRACE(shape.quirk);
        try {
            const DecodedText decoded = Subtitles::decode(shape.bytes);
            // The name only declares a format; formatOf weighs it against the decoded content and
            // may throw, which counts as a refusal too.
            const auto document = Subtitles::parse(
                decoded.text, Subtitles::formatOf(decoded.text, subtitleFormatOfName(shape.name)));
            EXPECT_EQ(decoded.encoding, shape.encoding);
            // Has to be an ASSERT, because front() on an empty list is undefined.
            ASSERT_FALSE(document->texts().empty());
            EXPECT_EQ(document->texts().front(), shape.firstText);
            // What the reading says: the decoding's warning, or what parsing set aside.
            const auto* subRip = dynamic_cast<const SrtDocument*>(document.get());
            // A decoding warning takes precedence over the parser's notice, and only SubRip
            // documents have such a notice.
            const auto said = decoded.warning ? decoded.warning
                                              : (subRip != nullptr ? subRip->setAsideNotice() : std::nullopt);
            EXPECT_NE(said.value_or("").find(shape.said), std::string::npos) << said.value_or("(nothing)");
            // Needed beside the search above: an empty string is found in any text, so only this
            // line catches a message on a shape that should be read without one.
            EXPECT_EQ(said.has_value(), !shape.said.empty());
        } catch (const SubtitleError& error) {
            // An empty encoding marks a shape that is meant to be refused, so a refusal of any
            // other is a failure.
            EXPECT_TRUE(shape.encoding.empty()) << "refused: " << error.what();
            EXPECT_NE(std::string(error.what()).find(shape.said), std::string::npos) << error.what();
        }
    }
}

TEST(SubtitlesDecoding, TheChosenEncodingIsTheOnlyOneTried) {
    // The byte \xE9 tells the encodings apart: é in Latin-1 and Windows-1252, й in Windows-1251,
    // and not valid UTF-8 before a line feed.
    const std::string latin = "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9\n";
    EXPECT_EQ(Subtitles::decode(latin, "latin1").text, "1\n00:00:01,000 --> 00:00:02,000\nCafé\n");
    EXPECT_EQ(Subtitles::decode(latin, "cp1251").text, "1\n00:00:01,000 --> 00:00:02,000\nCafй\n");
    // The encoding is reported under its standard name, not the alias that was asked for.
    EXPECT_EQ(Subtitles::decode(latin, "latin1").encoding, "ISO-8859-1");
    EXPECT_EQ(Subtitles::decode(latin, "cp1252").encoding, "windows-1252");
    // Returns Kind::empty when nothing is thrown. The checks below expect unknownEncoding, so a
    // decode that succeeds still fails them.
    const auto kindOf = [](const std::string& bytes, const std::string& name) {
        try {
            Subtitles::decode(bytes, name);
        } catch (const SubtitleError& error) {
            return error.kind();
        }
        return SubtitleError::Kind::empty;
    };
    EXPECT_EQ(kindOf(latin, "no-such-encoding"), SubtitleError::Kind::unknownEncoding);
    // With UTF-8 chosen, bytes that do not fit are refused; there is no falling back to
    // Windows-1252 as when no encoding is named.
    EXPECT_EQ(kindOf(latin, "UTF-8"), SubtitleError::Kind::unknownEncoding);
}

TEST(SubtitlesDecoding, TheLineEndingOfTheFirstLineIsTheFilesAndEveryOneBecomesALineFeed) {
    for (const std::string ending : {"\n", "\r\n", "\r"}) {
        // The first two lines use the ending under test and the rest mix all three, so a decoder
        // that went by the last or the most frequent ending could be told apart.
        const auto decoded =
            Subtitles::decode("1" + ending + "00:00:01,000 --> 00:00:02,000" + ending + "A\r\nB\rC\n");
        EXPECT_EQ(decoded.lineEnding, ending);
        EXPECT_EQ(decoded.text, "1\n00:00:01,000 --> 00:00:02,000\nA\nB\nC\n");
        // The opposite step, used when writing: text held with line feeds gets the file's ending
        // back.
        EXPECT_EQ(Subtitles::withLineEnding("a\nb\n", ending), "a" + ending + "b" + ending);
    }
}

TEST(SubtitlesFormat, ContentDecidesAndMustAgreeWithTheName) {
    // No format in a row means that the pair must be refused with wrongFormat.
    struct Case {
        std::string name;
        std::string text;
        std::optional<SubtitleFormat> declared;
        std::optional<SubtitleFormat> format;
    };
    const std::string ssa = "; written by a tool\n[Script Info]\nScriptType: v4.00\n";
    // A declared format never overrides the content: SubRip text under an ASS name is refused, not
    // converted or read anyway. WebVTT is refused with or without a declared format.
    const std::vector<Case> cases = {
        {"SubRip", threeCues, {}, SubtitleFormat::srt},
        {"SubRip named so", threeCues, SubtitleFormat::srt, SubtitleFormat::srt},
        {"ASS after blank lines", "\n\n  [Script Info]  \n", {}, SubtitleFormat::ass},
        {"SSA after a comment", ssa, SubtitleFormat::ass, SubtitleFormat::ass},
        {"only the events section", oneEvent, SubtitleFormat::ass, SubtitleFormat::ass},
        {"ASS under a SubRip name", ssa, SubtitleFormat::srt, {}},
        {"SubRip under an ASS name", threeCues, SubtitleFormat::ass, {}},
        {"WebVTT", "WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n", {}, {}},
        {"WebVTT under a SubRip name", "WEBVTT - title\n", SubtitleFormat::srt, {}},
    };
    for (const auto& c : cases) {
        if (c.format) {
            EXPECT_EQ(Subtitles::formatOf(c.text, c.declared), *c.format) << c.name;
            continue;
        }
        try {
            Subtitles::formatOf(c.text, c.declared);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const SubtitleError& error) {
            EXPECT_EQ(error.kind(), SubtitleError::Kind::wrongFormat) << c.name;
        }
    }
    // Letter case is ignored, .ssa counts as ASS, and only the last extension matters, so
    // "Movie.srt.mkv" has no subtitle format. A bare "srt" is a name without an extension.
    EXPECT_EQ(subtitleFormatOfName("a/Movie.en.SSA"), SubtitleFormat::ass);
    EXPECT_EQ(subtitleFormatOfName("Movie.Srt"), SubtitleFormat::srt);
    EXPECT_EQ(subtitleFormatOfName("Movie.srt.mkv"), std::nullopt);
    EXPECT_EQ(subtitleFormatOfName("srt"), std::nullopt);
}

TEST_F(SubtitlesTest, ADocumentWrittenInPiecesIsItsRenderingWithTheLineEnding) {
    // A long cue text and a long ASS line pass the writer's megabyte buffer in one piece.
    const std::string longText(3 << 19, 'x');
    const std::vector<std::string> sources = {
        threeCues, oneEvent, "1\n00:00:01,000 --> 00:00:02,000 X1:10\n" + longText + "\n",
        "[Script Info]\n; nota\n\n[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,," + longText +
            "\nComment: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,c\n"};
    for (const auto& source : sources)
        for (const std::string ending : {"\n", "\r\n", "\r"}) {
            const auto document = Subtitles::parse(source, Subtitles::formatOf(source, std::nullopt));
            Subtitles::write(*document, ending, folder / "written");
            std::string expected;
            // Built character by character from render() rather than with withLineEnding, so the
            // expectation does not depend on the code under test.
            for (const char c : document->render())
                expected += c == '\n' ? ending : std::string(1, c);
            // The message shows only the first 40 bytes, as some sources are over a megabyte long.
            EXPECT_EQ(Files::readAll(folder / "written"), expected) << source.substr(0, 40);
        }
    // As every write of ours, it refuses a link at the name rather than follow it.
    fs::create_symlink(folder / "written", folder / "link");
    EXPECT_THROW(Subtitles::write(*Subtitles::parse(threeCues, SubtitleFormat::srt), "\n", folder / "link"),
                 fs::filesystem_error);
}

TEST_F(SubtitlesTest, AByteOrderMarkDoesNotBecomePartOfTheFirstNumber) {
    // The SubRip number is kept as text, so a mark left in place would become part of it and the
    // comparison with "1" would fail.
    const auto document = Subtitles::load(file("bom.srt", "\xEF\xBB\xBF" + threeCues), "subrip");
    EXPECT_EQ(dynamic_cast<const SrtDocument&>(*document).cues.at(0).number, "1");
}

struct FormatCase {
    std::string codec;
    std::string name;
    std::string content;
    std::string kind;
};

TEST_F(SubtitlesTest, LoadChoosesTheFormatByCodecThenFileName) {
    // The codec names "ass" and "ssa" win over a .srt name; with other codecs the file name
    // decides, so "subrip" with TRACK.SSA loads as ASS. The codec is matched by exact case: "ASS"
    // with track.srt is read as SubRip.
    const std::vector<FormatCase> cases = {
        {"ass", "track.srt", oneEvent, "ass"},     {"ssa", "track", oneEvent, "ass"},
        {"subrip", "TRACK.SSA", oneEvent, "ass"},  {"", "pista.Ass", oneEvent, "ass"},
        {"subrip", "track.srt", threeCues, "srt"}, {"mov_text", "track", threeCues, "srt"},
        {"ASS", "track.srt", threeCues, "srt"},    {"webvtt", "track.ass.srt", threeCues, "srt"},
    };
    for (const auto& c : cases) {
        const auto document = Subtitles::load(file(c.name, c.content), c.codec);
        EXPECT_EQ(rawValue(document->kind()), c.kind) << c.codec << " " << c.name;
        EXPECT_EQ(document->fileExtension(), "." + c.kind) << c.codec << " " << c.name;
    }
    // The name picks ASS but the content is SubRip, and load reports the conflict instead of
    // trying the other parser.
    EXPECT_THROW(Subtitles::load(file("wrong.ass", threeCues), "subrip"), SubtitleError);
    EXPECT_THROW(Subtitles::load(folder / "missing.srt", "subrip"), fs::filesystem_error);
}

TEST_F(SubtitlesTest, WrittenTextReadsBackUnchanged) {
    const std::string text = "1\n00:00:01,000 --> 00:00:02,000\n¿Qué “tal”? ♪\n\n";
    Subtitles::write(text, folder / "out.srt");
    EXPECT_EQ(Files::readAll(folder / "out.srt"), text) << "UTF-8, no byte-order mark";
    EXPECT_EQ(Subtitles::readText(folder / "out.srt"), text);
    // Shorter than the text before it, so any bytes left over from the earlier file would show up
    // in the reading.
    Subtitles::write("corto", folder / "out.srt");
    EXPECT_EQ(Subtitles::readText(folder / "out.srt"), "corto");
}

// Returns the message of the failed check, or an empty string when the timing is accepted. It also
// checks the error's kind, so callers need only compare texts.
std::string timingFailure(const SubtitleDocument& source, const SubtitleDocument& rebuilt) {
    try {
        Subtitles::verifyTiming(source, rebuilt);
    } catch (const SubtitleError& error) {
        EXPECT_EQ(error.kind(), SubtitleError::Kind::timingChanged);
        return error.what();
    }
    return "";
}

TEST(SubtitlesTiming, VerificationNamesTheFirstDifference) {
    const auto source = SrtDocument::parse(threeCues);
    EXPECT_EQ(timingFailure(*source, *source), "");

    auto translated = SrtDocument::parse(threeCues);
    // Replacing all the texts is what a translation does, and it must not count as a timing
    // change.
    translated->setTexts({"Uno", "Dos", "Tres"});
    EXPECT_EQ(timingFailure(*source, *translated), "");

    auto shorter = SrtDocument::parse(threeCues);
    shorter->cues.pop_back();
    EXPECT_EQ(timingFailure(*source, *shorter), "Cambió la cantidad de eventos: 3 -> 2");

    auto moved = SrtDocument::parse(threeCues);
    // Two cues are altered but only the first is reported. Index 1 appears as event 2 because the
    // message counts from one.
    moved->cues[1].end = "00:00:04,001";
    moved->cues[2].start = "00:00:05,001";
    EXPECT_EQ(timingFailure(*source, *moved), "Los tiempos cambiaron en el evento 2: "
                                              "[\"2\", \"00:00:03,000\", \"00:00:04,000\", \"\"] -> "
                                              "[\"2\", \"00:00:03,000\", \"00:00:04,001\", \"\"]");

    auto renumbered = SrtDocument::parse(threeCues);
    // The cue number is part of the signature, so changing it fails the check even with all times
    // intact.
    renumbered->cues[0].number = "0";
    EXPECT_NE(timingFailure(*source, *renumbered), "");
}

TEST(SubtitlesTiming, FieldsThatCouldBeMisreadAreEscaped) {
    // The style holds quotes and the name a backslash, which the message must escape so that its
    // quoted fields stay unambiguous. The text "x" does not appear there, as it is not part of the
    // timing.
    const auto source = AssDocument::parse("[Events]\nDialogue: 0,1,2,Sign \"A\", B\\C,0,0,0,,x\n");
    auto rebuilt = AssDocument::parse("[Events]\nDialogue: 0,1,2,Sign\t,,0,0,0,,x\n");
    EXPECT_EQ(
        timingFailure(*source, *rebuilt),
        "Los tiempos cambiaron en el evento 1: "
        "[\"Dialogue\", \"0\", \"1\", \"2\", \"Sign \\\"A\\\"\", \"B\\\\C\", \"0\", \"0\", \"0\", \"\"] -> "
        "[\"Dialogue\", \"0\", \"1\", \"2\", \"Sign\", \"\", \"0\", \"0\", \"0\", \"\"]");
    // Index 3 is the style, after layer, start and end. It is set directly on the parsed event,
    // and the control character must come out as a visible escape.
    rebuilt->events[0]->fields[3] = "Sign\u0001";
    EXPECT_NE(timingFailure(*source, *rebuilt).find("\"Sign\\u0001\""), std::string::npos);
    // Documents of different formats can be compared too; the number of events is checked before
    // any field.
    EXPECT_EQ(timingFailure(*source, *SrtDocument::parse(threeCues)),
              "Cambió la cantidad de eventos: 1 -> 3");
}

} // namespace
} // namespace TalvoKit
