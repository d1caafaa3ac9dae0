/*
 * Runs whole translation jobs on small subtitle files and streams and checks what comes out:
 * names, bytes, line endings, timings, reported stages and errors. An offline engine answers by
 * prefixing each text, so the expected translation can be computed from the source instead of
 * being stored. The fixture gives each test a temporary folder, a helper that runs a job in it, a
 * snapshot of its files and a comparison of source with translation. Most tests write an input
 * there, run the job, then look at the result and at what the folder holds.
 */
#include "Support/Media.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/CueTextHygiene.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include <gtest/gtest.h>
#include <map>
#include <sstream>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;
using namespace std::string_literals;

// Two Dialogue lines make the two cues the round trip expects. The doubled backslashes are C++
// escapes: the script itself holds `\N` and `{\i1}`, and each of its lines ends in CRLF.
const std::string ssaV4 =
    "[Script Info]\r\nScriptType: v4.00\r\n\r\n[V4 Styles]\r\n"
    "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, TertiaryColour, "
    "BackColour, Bold, Italic, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, "
    "MarginV, AlphaLevel, Encoding\r\n"
    "Style: Default,Arial,20,16777215,65535,65535,0,0,0,1,2,0,2,10,10,10,0,0\r\n\r\n"
    "[Events]\r\nFormat: Marked, Start, End, Style, Name, MarginL, MarginR, MarginV, "
    "Effect, Text\r\n"
    "Dialogue: Marked=0,0:00:01.00,0:00:02.50,Default,,0000,0000,0000,,Hello\\Nthere\r\n"
    "Dialogue: Marked=0,0:00:03.00,0:00:04.00,Default,,0000,0000,0000,,{\\i1}Bye{\\i0}\r\n";

/// Every job on a subtitle file of these tests: the offline engine, which prefixes "[ES] ".
class SubtitleFileJobTest : public ::testing::Test {
protected:
    // Builds a new job for every call, but calls within one test share the same cache folder.
    // `stages` may be null when the caller has no interest in them.
    JobResult run(const fs::path& source, JobOptions options = {},
                  std::vector<JobStage>* stages = nullptr) const {
        const TranslationJob job({}, std::make_shared<EchoBackend>(), std::move(options), folder / "cache");
        return job.run(source,
                       [&](const JobUpdate& update) {
                           // Records a stage only when it differs from the last one, so many
                           // progress updates within translating give one entry. A stage entered
                           // again after another would be listed twice.
                           if (stages && (stages->empty() || stages->back() != update.stage))
                               stages->push_back(update.stage);
                       },
                       {});
    }

    /// Every file of the folder but the cache, with its bytes.
    std::map<std::string, std::string> contents() const {
        // Keyed by file name, so two snapshots compare equal whatever order the directory is
        // listed in, and a difference in either names or bytes shows.
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            if (entry.path().filename() != "cache" && !entry.is_directory())
                found[entry.path().filename().string()] = Files::readAll(entry.path());
        return found;
    }

    /// The translation holds the source's every timing and, in order, its texts prefixed, with
    /// the source's line ending on every line and without the lines a player would not show
    /// with the rest of their cue (a blank line inside one).
    static void expectTranslationOf(const std::string& sourceText, SubtitleFormat format,
                                    const fs::path& output, std::string_view lineEnding = "\n") {
        // Keeps the bytes as they are on disk: the mark and line-ending checks below need them
        // before anything is normalized.
        const std::string bytes = Files::readAll(output);
        EXPECT_TRUE(Text::decodeUTF8(bytes)) << "UTF-8";
        EXPECT_FALSE(bytes.starts_with("\xEF\xBB\xBF")) << "no byte-order mark";
        const std::string written = Text::unifiedLineEndings(bytes);
        // Unifying the endings and putting `lineEnding` back gives the same bytes only if every
        // line already had it. With CRLF expected, a single bare LF would come back as CRLF and
        // differ.
        EXPECT_EQ(Subtitles::withLineEnding(written, lineEnding), bytes) << "the source's line endings";
        // `sourceText` is parsed as given, so a source in another encoding must be decoded by the
        // caller first.
        const auto source = Subtitles::parse(sourceText, format);
        const auto translation = Subtitles::parse(written, format);
        EXPECT_NO_THROW(Subtitles::verifyTiming(*source, *translation));
        const auto before = source->texts();
        const auto after = translation->texts();
        // Guards the indexing of `after` below. A fatal assertion in a helper returns from the
        // helper only; the calling test goes on.
        ASSERT_EQ(before.size(), after.size());
        // The expected text goes through the same cleaning as the product's: "Hi" becomes "[ES]
        // Hi" and is then cleaned for the format, which is how a blank line inside a cue may
        // vanish without failing here.
        for (size_t i = 0; i < before.size(); ++i)
            EXPECT_EQ(after[i], CueTextHygiene::cleaned("[ES] " + before[i], format)) << i;
    }

    // GoogleTest constructs the fixture anew for each test, so no test sees another's files or
    // cache.
    Testing::TemporaryFolder folder;
};

struct RoundTrip {
    std::string quirk;
    std::string name;
    // Raw file content in any encoding. It may contain NUL bytes, which a literal keeps only with
    // the `s` suffix.
    std::string bytes;
    std::string output;
    // Expected both as the job's translated count and as the final track's frame count.
    int cues;
};

TEST_F(SubtitleFileJobTest, RealWorldFilesComeBackTranslatedInTheirOwnFormatWithEveryTiming) {
    // Some literals are split on purpose: "\0" directly followed by the digit 0 would be read as
    // one octal escape, and "\xBF" followed by 1 as one longer hex escape. Keep the breaks when
    // editing. In the Windows-1252 case, E9 is é, ED is í, and 93 and 94 are curly quotes, none of
    // them valid UTF-8 as they stand. In the names, "eng.forced" becomes "es.forced", and
    // "Old.SSA" comes out with the extension .ass.
    const std::vector<RoundTrip> cases = {
        {"plain SubRip", "Movie.en.srt", Testing::sampleSubRip, "Movie.es.srt", 2},
        {"byte-order mark and CRLF", "Bom.eng.forced.srt",
         "\xEF\xBB\xBF"
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n\r\n2\r\n00:00:03,000 --> 00:00:04,000\r\nYou\r\n",
         "Bom.es.forced.srt", 2},
        {"Windows-1252", "Cafe.srt", "1\n00:00:01,000 --> 00:00:02,000\nCaf\xE9 \x93s\xED\x94\n",
         "Cafe.es.srt", 1},
        {"UTF-16 from Notepad", "Wide.srt",
         "\xFF\xFE"
         "1\0\n\0"
         "0\0"
         "0\0:\0"
         "0\0"
         "0\0:\0"
         "0\0"
         "1\0,\0"
         "0\0"
         "0\0"
         "0\0 \0-\0-\0>\0 \0"
         "0\0"
         "0\0:\0"
         "0\0"
         "0\0:\0"
         "0\0"
         "2\0,\0"
         "0\0"
         "0\0"
         "0\0\n\0"
         "H\0i\0\n\0"s,
         "Wide.es.srt", 1},
        {"missing cue numbers and extra blank lines", "Loose.srt",
         "\n\n00:00:01,000 --> 00:00:02,000\nOne\n\n\n\n00:00:03,000 --> 00:00:04,000\nTwo\n\n\n",
         "Loose.es.srt", 2},
        {"a cue whose text has a blank line", "Gap.srt",
         "1\n00:00:01,000 --> 00:00:02,000\nTop line\n\nBottom line\n\n2\n00:00:03,000 --> 00:00:04,000\nNext\n",
         "Gap.es.srt", 2},
        {"ASS", "Styled.en.ass", Testing::sampleASS, "Styled.es.ass", 1},
        {"SSA v4 with CRLF", "Old.SSA", ssaV4, "Old.es.ass", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quirk);
        const auto source = folder.write(c.name, c.bytes);
        std::vector<JobStage> stages;
        // The cache is off, so every case goes through the engine and no case can be answered from
        // an earlier one.
        const auto result = run(source, {.useCache = false}, &stages);
        EXPECT_EQ(result.outputPath, folder / c.output);
        EXPECT_EQ(result.translatedCount, c.cues);
        EXPECT_EQ(Files::readAll(source), c.bytes) << "the input is untouched";
        const auto format = *subtitleFormatOfName(source);
        // The comparison needs the decoded text and the line ending found in the input, since the
        // UTF-16 and Windows-1252 bytes cannot be parsed as UTF-8.
        const auto decoded = Subtitles::decode(c.bytes);
        expectTranslationOf(decoded.text, format, result.outputPath, decoded.lineEnding);
        EXPECT_EQ(stages,
                  (std::vector<JobStage>{JobStage::analyzing, JobStage::checking, JobStage::translating,
                                         JobStage::rebuilding, JobStage::writing, JobStage::done}));
        ASSERT_EQ(result.finalTracks.size(), 1U);
        EXPECT_EQ(result.finalTracks[0].language, "spa");
        EXPECT_EQ(result.finalTracks[0].frameCount, result.translatedCount);
        fs::remove(result.outputPath);
    }
}

// The name loses "sdh" as well as changing "en" to "es", unlike "forced", which the round trip
// shows being kept.
TEST_F(SubtitleFileJobTest, StrippingDropsTheDescriptionsAndTheSDHFlagOfTheName) {
    const auto source = folder.write("Movie.en.sdh.srt", Testing::sampleSubRip);
    const auto result = run(source, {.stripSDH = true});
    EXPECT_EQ(result.outputPath, folder / "Movie.es.srt");
    // A cue that loses only part of its text does not add to this count.
    EXPECT_EQ(result.removedDescriptions, 0) << "the cue keeps its dialogue line";
    EXPECT_EQ(Files::readAll(result.outputPath).find("DOOR"), std::string::npos);
}

struct Refusal {
    std::string what;
    std::string name;
    std::string bytes;
    JobOptions options;
    // A fragment of the Spanish error message, searched for anywhere in it.
    std::string message;
};

TEST_F(SubtitleFileJobTest, EveryRefusalLeavesTheFolderAsItWas) {
    // Created beforehand because `fs::is_empty` throws on a path that does not exist.
    fs::create_directories(folder / "cache");
    // Each case is refused for its own reason. "Movie.es.srt" is turned down as already Spanish;
    // with `force` that check is passed, and "Other.es.srt" then fails because its output would
    // have its own name. The "." in the "Same.en.srt" path spells the input differently, so
    // comparing the path strings alone would not catch it.
    const std::vector<Refusal> cases = {
        {"an empty file", "Empty.srt", "", {}, "El archivo está vacío"},
        {"blank lines only", "Blank.en.srt", "\n \r\n", {}, "El archivo está vacío"},
        {"ASS under a SubRip name", "Styled.srt", Testing::sampleASS, {}, "Se esperaba un archivo SubRip"},
        {"SubRip under an ASS name",
         "Plain.ass",
         Testing::sampleSubRip,
         {},
         "Se esperaba un archivo ASS/SSA"},
        {"WebVTT under a SubRip name", "Web.srt", "WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n", {}, "es WebVTT"},
        {"a video renamed", "Video.srt", "\x1A\x45\xDF\xA3\0\0\0\0"s, {}, "no es de texto"},
        {"text without cues", "Notes.srt", "just some notes\n", {}, "no contiene ningún subtítulo"},
        {"Spanish by its name", "Movie.es.srt", Testing::sampleSubRip, {}, "ya está en español"},
        {"Spanish and forced to its own name",
         "Other.es.srt",
         Testing::sampleSubRip,
         {.force = true},
         "el mismo archivo que la entrada"},
        {"an output that is the input",
         "Same.en.srt",
         Testing::sampleSubRip,
         {.outputPath = folder / "." / "Same.en.srt"},
         "el mismo archivo que la entrada"},
        {"an output folder that does not exist",
         "Lost.en.srt",
         Testing::sampleSubRip,
         {.outputPath = folder / "missing" / "out.srt"},
         "La carpeta de salida no existe"},
        {"an output of the other format",
         "Kind.en.srt",
         Testing::sampleSubRip,
         {.outputPath = folder / "out.ass"},
         "tiene que terminar en .srt"},
        {"an output named as no subtitle file",
         "Named.en.srt",
         Testing::sampleSubRip,
         {.outputPath = folder / "out.mkv"},
         "tiene que terminar en .srt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto source = folder.write(c.name, c.bytes);
        // Taken after the input is written, so any later difference comes from the job. Inputs of
        // earlier cases are in both snapshots.
        const auto before = contents();
        try {
            run(source, c.options);
            // Not fatal, so the folder checks below still run when a refusal is missed.
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
        }
        EXPECT_EQ(contents(), before);
        EXPECT_TRUE(fs::is_empty(folder / "cache")) << "nothing cached either";
    }
}

TEST_F(SubtitleFileJobTest, ALinkToTheInputAtTheOutputNameIsReplacedNotFollowed) {
    const auto source = folder.write("Linked.en.srt", Testing::sampleSubRip);
    fs::create_symlink(source, folder / "link.srt");
    // `overwrite` is needed because the link already occupies the output name. Writing through the
    // link would destroy the input, which the next check would show.
    run(source, {.outputPath = folder / "link.srt", .overwrite = true});
    EXPECT_EQ(Files::readAll(source), Testing::sampleSubRip) << "the input is untouched";
    EXPECT_FALSE(fs::is_symlink(folder / "link.srt"));
    expectTranslationOf(Testing::sampleSubRip, SubtitleFormat::srt, folder / "link.srt");
}

TEST_F(SubtitleFileJobTest, AnExistingOutputIsKeptUnlessReplacingIsAskedForThenReplacedWhole) {
    const auto source = folder.write("Movie.en.srt", Testing::sampleSubRip);
    // Far longer than the translation, so a replacement that wrote over only the beginning would
    // leave a tail of x's behind.
    const auto bought = folder.write("Movie.es.srt", std::string(100000, 'x'));
    try {
        run(source);
        ADD_FAILURE() << "a file the user has was replaced without a word";
    } catch (const JobError& error) {
        EXPECT_EQ(error.kind(), JobError::Kind::outputExists);
        EXPECT_STREQ(error.what(),
                     ("Ya existe «" + bought.string() + "». No lo reemplazo sin que lo pidas.").c_str());
    }
    EXPECT_EQ(Files::readAll(bought), std::string(100000, 'x'));
    const auto result = run(source, {.overwrite = true});
    expectTranslationOf(Testing::sampleSubRip, SubtitleFormat::srt, result.outputPath);
    // The input and its translation; the cache folder is not counted.
    EXPECT_EQ(contents().size(), 2U) << "no temporary file left";
}

TEST_F(SubtitleFileJobTest, InspectingDescribesTheFileAsOneTrack) {
    const auto info = TranslationJob::inspectSubtitleFile(folder.write("Movie.eng.ass", Testing::sampleASS));
    ASSERT_EQ(info.tracks.size(), 1U);
    EXPECT_EQ(info.tracks[0].codec, "ass");
    EXPECT_EQ(info.tracks[0].language, "eng");
    EXPECT_EQ(info.tracks[0].frameCount, 1);
    EXPECT_EQ(info.pickSource("eng")->index, 0);
    EXPECT_EQ(info.sizeBytes, static_cast<int64_t>(std::string(Testing::sampleASS).size()));
    // The same sample text counts as fully Spanish here because of "es" in the name, not because
    // of its content.
    EXPECT_EQ(TranslationJob::inspectSubtitleFile(folder.write("Movie.es.srt", Testing::sampleSubRip))
                  .spanishStatus(),
              MediaInfo::SpanishStatus::full);
    EXPECT_THROW(TranslationJob::inspectSubtitleFile(folder.write("Empty.srt", "")), Error);
}

struct StreamCase {
    std::string what;
    std::string input;
    // Empty lets the job recognize the format from the content.
    std::optional<SubtitleFormat> format;
    // The format expected in the output; empty means the job must throw.
    std::optional<SubtitleFormat> written;
};

TEST_F(SubtitleFileJobTest, StreamsTakeTheFormatFromTheContentUnlessTold) {
    const std::vector<StreamCase> cases = {
        {"SubRip by content", Testing::sampleSubRip, {}, SubtitleFormat::srt},
        {"ASS by content", Testing::sampleASS, {}, SubtitleFormat::ass},
        {"SubRip as told", Testing::sampleSubRip, SubtitleFormat::srt, SubtitleFormat::srt},
        {"ASS told SubRip", Testing::sampleASS, SubtitleFormat::srt, {}},
        {"nothing", "", {}, {}},
    };
    const TranslationJob job({}, std::make_shared<EchoBackend>(), {}, folder / "cache");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::istringstream input(c.input);
        std::ostringstream output;
        if (!c.written) {
            EXPECT_THROW(job.run(input, output, c.format, [](const JobUpdate&) {}, {}), Error);
            // A refused stream must not leave partial output, since what has been sent down a pipe
            // cannot be taken back.
            EXPECT_EQ(output.str(), "") << "nothing written";
            continue;
        }
        const auto result = job.run(input, output, c.format, [](const JobUpdate&) {}, {});
        EXPECT_EQ(result.outputPath, fs::path());
        // Saved to a file only because the comparison reads from a path. The name needs no
        // extension, as the format is passed explicitly.
        const auto path = folder.write("out", output.str());
        expectTranslationOf(c.input, *c.written, path);
    }
    // Checked after all the cases, and nothing here creates the folder beforehand, so its mere
    // existence would mean that a run had used it.
    EXPECT_FALSE(fs::exists(folder / "cache")) << "a pipe is never cached";
}

} // namespace
} // namespace TalvoKit
