/*
 * Runs translation jobs whose written subtitles have been altered on the way, and checks that the
 * job refuses the result and leaves earlier output alone. Shell scripts stand in for ffmpeg or
 * ffprobe: they change a file or a command and then hand over to the real program, so the job
 * meets a plausible but wrong write. An echo engine supplies the translations. The later tests
 * call the proof directly with texts and times made by hand, to pin down which cue a message names
 * and how far a time may stray.
 */
#include "Support/ErrorOf.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <gtest/gtest.h>
#include <sstream>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

constexpr std::string_view failurePrefix = "El archivo escrito no pasó la prueba de tiempos: ";

template <typename Call> std::string messageOf(Call call) {
    return Testing::errorOf<JobError>(call).what();
}

/// A stand-in for `tool` that moves the second cue's start (1.200 s, as `sampleSubRip` has it)
/// to 1.300 s in every file of the given pattern before handing all its arguments to the real
/// tool: a writer that gets one time wrong.
fs::path alteringStandIn(const Testing::TemporaryFolder& folder, const std::string& name,
                         const fs::path& tool, const std::string& pattern) {
    // The pattern goes into the case unquoted, so a bar in it separates alternatives. sed edits
    // the file in place, so the real tool and later readers see 1.300. exec then replaces the
    // shell, which passes the tool's own output and exit status back to the job.
    const auto script =
        folder.write(name, "#!/bin/sh\nfor argument; do\n  case \"$argument\" in\n    " + pattern +
                               ") sed -i 's/00:00:01,200/00:00:01,300/' \"$argument\" ;;\n"
                               "  esac\ndone\nexec \"" +
                               tool.string() + "\" \"$@\"\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    return script;
}

TEST(WrittenTrackProof, AWriterThatAltersOneTimeFailsTheRunOnEveryRoadAndReplacesNothing) {
    const Testing::TemporaryFolder folder;
    const auto& real = Testing::tools();
    // The mux reads the rebuilt file after the stand-in changed it; the staged subtitle files
    // (reached through their private folder's descriptor) and the pipe's bytes are changed as
    // ffprobe is asked about them.
    const FFmpeg alteringMux{alteringStandIn(folder, "ffmpeg", real.ffmpeg, "*/es.srt"), real.ffprobe};
    const FFmpeg alteringFiles{real.ffmpeg,
                               alteringStandIn(folder, "ffprobe", real.ffprobe, "*/fd/*|*/es.srt")};
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    const auto subtitles = folder.write("talk.en.srt", Testing::sampleSubRip);

    struct Row {
        std::string name;
        const FFmpeg& tools;
        fs::path source;
        JobOptions options;
        fs::path output;
    };
    // The change has to fall between the write and the proof, so the roads differ in which program
    // is replaced: ffmpeg where it muxes, ffprobe where a subtitle file is written. Overwriting is
    // allowed, so an untouched earlier file shows the refusal at work.
    const std::vector<Row> rows = {
        {"video copy", alteringMux, video, {.useCache = false, .overwrite = true}, folder / "movie.es.mkv"},
        {"sidecar",
         alteringFiles,
         video,
         {.useCache = false, .sidecar = true, .overwrite = true},
         folder / "movie.es.srt"},
        {"subtitle file",
         alteringFiles,
         subtitles,
         {.useCache = false, .overwrite = true},
         folder / "talk.es.srt"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Files::write(row.output, "earlier");
        const TranslationJob job(row.tools, std::make_shared<EchoBackend>(), row.options, folder / "cache");
        const std::string message = messageOf([&] { job.run(row.source, [](const JobUpdate&) {}, {}); });
        EXPECT_TRUE(message.starts_with(failurePrefix)) << message;
        EXPECT_EQ(Files::readAll(row.output), "earlier") << "nothing replaced";
    }

    SCOPED_TRACE("pipe");
    std::istringstream input(Testing::sampleSubRip);
    std::ostringstream output;
    const TranslationJob job(alteringFiles, std::make_shared<EchoBackend>(), {.useCache = false},
                             folder / "cache");
    // The stream road has no earlier file to compare. Here the rule is that the bytes are held
    // back until the proof has passed, since a pipe cannot take them back.
    const std::string message =
        messageOf([&] { job.run(input, output, std::nullopt, [](const JobUpdate&) {}, {}); });
    EXPECT_TRUE(message.starts_with(failurePrefix)) << message;
    EXPECT_EQ(output.str(), "") << "nothing reached the pipe";
}

/// A stand-in for ffmpeg that hands every mux (a command with a second input's first stream)
/// `extra` output options before its output: a muxer that puts the new track elsewhere.
fs::path misplacingStandIn(const Testing::TemporaryFolder& folder, const std::string& name,
                           const std::string& extra) {
    // Commands without -map 1:0 go through unchanged. For a mux, each turn shifts one argument off
    // the front and appends it at the back, so after count turns the order is as before, with
    // extra slipped in ahead of the last. From a b out the list becomes b out a, then out a b,
    // then a b extra out. Quotes keep arguments with spaces whole, while extra stays bare so that
    // it splits into words.
    const auto script = folder.write(name, "#!/bin/sh\ncase \" $* \" in *\" -map 1:0 \"*) ;; *) exec \"" +
                                               Testing::tools().ffmpeg.string() +
                                               "\" \"$@\" ;; esac\n"
                                               "count=$#; i=0\nfor argument; do\n  i=$((i + 1)); shift\n"
                                               "  if [ \"$i\" -eq \"$count\" ]; then set -- \"$@\" " +
                                               extra +
                                               " \"$argument\"; else set -- \"$@\" \"$argument\"; fi\n"
                                               "done\nexec \"" +
                                               Testing::tools().ffmpeg.string() + "\" \"$@\"\n");
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    return script;
}

TEST(WrittenTrackProof, ACopyWhoseNewTrackIsNotWhereTheMuxPutItIsRefused) {
    const Testing::TemporaryFolder folder;
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    struct Row {
        std::string name;
        std::string extra;
        std::string message;
    };
    // The source has one subtitle track, so a right copy has 2 and a second -map 1:0 makes 3.
    // Subtitle streams count from zero, so -c:s:1 hits the new track; coming after the job's own
    // options, it wins over them.
    const std::vector<Row> rows = {
        {"a second new track", "-map 1:0", "El archivo escrito tiene 3 pistas de subtítulos en vez de 2."},
        {"the new track in another codec", "-c:s:1 ass",
         "La pista nueva del archivo escrito es «ass» en vez de «subrip»."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The row's position, found by subtracting addresses, names the script ffmpeg-0 or
        // ffmpeg-1. This works because row refers into the vector; a copy would have an unrelated
        // address.
        const FFmpeg tools{
            misplacingStandIn(folder, "ffmpeg-" + std::to_string(&row - rows.data()), row.extra),
            Testing::tools().ffprobe};
        const fs::path output = folder / "movie.es.mkv";
        Files::write(output, "earlier");
        const TranslationJob job(tools, std::make_shared<EchoBackend>(),
                                 {.useCache = false, .overwrite = true}, folder / "cache");
        EXPECT_EQ(messageOf([&] { job.run(video, [](const JobUpdate&) {}, {}); }),
                  row.message + " No se reemplazó nada.");
        EXPECT_EQ(Files::readAll(output), "earlier") << "nothing replaced";
    }
}

/// The echo engine numbering every answer it gives: a text asked twice gets two translations.
class NumberingEngine : public EchoBackend {
protected:
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        Reply reply = EchoBackend::send(system, prompt, stop);
        // A replaced mark reads "[ES 1] " and no longer matches "[ES] ", so it is not numbered
        // twice. The 5 is the length of the mark with its space: "[ES] Hello." becomes "[ES 1]
        // Hello."
        for (auto at = reply.text.find("[ES] "); at != std::string::npos;
             at = reply.text.find("[ES] ", at + 1))
            reply.text.replace(at, 5, "[ES " + std::to_string(++answers_) + "] ");
        return reply;
    }

private:
    mutable std::atomic<int> answers_{0};
};

TEST(WrittenTrackProof, ACueThatRepeatsTheOneBeforeReadsAsOneInTheTranslationAsInTheSource) {
    // ffmpeg shows a cue that repeats the one before it, time and text, once: translated in two
    // ways, the copy would show both where the source shows one.
    const Testing::TemporaryFolder folder;
    const auto source = folder.write("talk.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello.\n\n"
                                                    "2\n00:00:01,000 --> 00:00:02,000\nHello.\n\n"
                                                    "3\n00:00:03,000 --> 00:00:04,000\nHello.\n");
    // With the cache off and an engine that does not repeat a number, equal texts for the first
    // two cues can only come from the job treating them as one.
    const TranslationJob job(Testing::tools(), std::make_shared<NumberingEngine>(),
                             {.batchSize = 1, .useCache = false}, folder / "cache");
    EXPECT_NO_THROW(job.run(source, [](const JobUpdate&) {}, {}));
    const auto written = Subtitles::load(folder / "talk.es.srt", "subrip")->texts();
    ASSERT_EQ(written.size(), 3U);
    EXPECT_EQ(written[0], written[1]);
    EXPECT_NE(written[1], written[2]) << "a repeated text at another time is translated on its own";
}

// The counterpart of the refusals: with the real programs, the proof must let a video copy and a
// sidecar through.
TEST(WrittenTrackProof, AnUnalteredWriteOnEveryRoadPasses) {
    const Testing::TemporaryFolder folder;
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    for (const JobOptions& options :
         {JobOptions{.useCache = false}, JobOptions{.useCache = false, .sidecar = true}}) {
        const TranslationJob job(Testing::tools(), std::make_shared<EchoBackend>(), options,
                                 folder / "cache");
        EXPECT_NO_THROW(job.run(video, [](const JobUpdate&) {}, {}));
    }
}

/// A SubRip text of `count` cues, each with its number and a time a second after the last.
std::string longSubRip(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) {
        // k is taken as a count of seconds: 20000 gives 20000 / 3600 = 5 hours, 333 % 60 = 33
        // minutes and 20 seconds, so cue 20000 starts at 05:33:20. Each cue lasts half a second,
        // so none overlaps the next.
        const int second = k % 60;
        const int minute = (k / 60) % 60;
        const int hour = k / 3600;
        std::array<char, 64> time{};
        std::snprintf(time.data(), time.size(), "%02d:%02d:%02d,000 --> %02d:%02d:%02d,500", hour, minute,
                      second, hour, minute, second);
        text += std::to_string(k) + "\n" + time.data() + "\nLine number " + std::to_string(k) + "\n\n";
    }
    return text;
}

TEST(WrittenTrackProof, TheRereadOfALongFileNamesTheFirstCueThatDiffers) {
    const Testing::TemporaryFolder folder;
    // Over a megabyte: the reread goes a run of cues at a time, and the faults lie past the first.
    const std::string reference = longSubRip(24'000);
    // FFmpeg{} names no programs, so checkFile has to pass or fail by the project's own reader
    // alone.
    const WrittenTrackProof proof(FFmpeg{}, *Subtitles::parse(reference, SubtitleFormat::srt), folder.path(),
                                  {});
    // A from that does not occur makes find return npos and replace throw, so a mistyped case
    // cannot pass as an unaltered text.
    const auto replaced = [&](std::string_view from, std::string_view to) {
        std::string text = reference;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    struct Case {
        std::string name;
        std::string written;
        std::string failure;
    };
    // Cues are named by position. When cue 20000 is lost, the one at 05:33:21 moves into its
    // place, so the message is the same as for a moved time. Losing the last cue leaves 23999 good
    // matches, and just the count differs. The newline before 24000 in that search keeps it off
    // the text line, where a space comes first.
    const std::vector<Case> cases = {
        {"as written", reference, ""},
        {"one time moved", replaced("\n05:33:20,000 --> 05:33:20,500", "\n05:33:20,000 --> 05:33:20,600"),
         "al releerlo, el subtítulo 20000 no tiene los tiempos del original"},
        {"one cue lost", replaced("20000\n05:33:20,000 --> 05:33:20,500\nLine number 20000\n\n", ""),
         "al releerlo, el subtítulo 20000 no tiene los tiempos del original"},
        {"the last cue lost", reference.substr(0, reference.rfind("\n24000\n") + 1),
         "al releerlo tiene 23999 subtítulos en vez de 24000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = folder.write("written.srt", c.written);
        if (c.failure.empty()) {
            EXPECT_NO_THROW(proof.checkFile(written, {}));
            continue;
        }
        EXPECT_EQ(messageOf([&] { proof.checkFile(written, {}); }),
                  std::string(failurePrefix) + c.failure + ". No se reemplazó nada.");
    }
    // A line our reader refuses is known only within its run: the cues before it are named.
    const auto written = folder.write("written.srt", replaced("05:33:20,500", "05:33:20,50000"));
    const std::string message = messageOf([&] { proof.checkFile(written, {}); });
    const std::string refusal =
        std::string(failurePrefix) + "al releerlo no se pudo leer más allá del subtítulo ";
    // Asserted because the number is read from what follows this text; stoi stops at the full stop
    // after the digits.
    ASSERT_TRUE(message.starts_with(refusal)) << message;
    const int readBefore = std::stoi(message.substr(refusal.size()));
    EXPECT_GT(readBefore, 0);
    EXPECT_LT(readBefore, 20'000);
}

// Times are in microseconds. The second start is 9'000 off: accepted with a quantum of 10'000,
// refused with 1'000, where the message shows it as 1.209 s against 1.200. The last argument is
// the name the message gives the reader.
TEST(WrittenTrackProof, ComparesCueByCueWithinTheQuantumAndNamesTheFirstDifference) {
    const std::vector<CueTime> expected = {{500'000, 1'000'000}, {1'200'000, 1'800'000}};
    EXPECT_NO_THROW(
        WrittenTrackProof::compare(expected, {{500'000, 1'000'000}, {1'209'000, 1'800'000}}, 10'000, "x"));
    const auto failure = [&](const std::vector<CueTime>& written, int64_t quantum) {
        return messageOf([&] { WrittenTrackProof::compare(expected, written, quantum, "ffprobe"); });
    };
    EXPECT_EQ(
        failure({{500'000, 1'000'000}, {1'209'000, 1'800'000}}, 1'000),
        std::string(failurePrefix) +
            "ffprobe muestra el subtítulo 2 de 1.209 a 1.800 s en vez de 1.200 a 1.800 s. No se reemplazó nada.");
    EXPECT_EQ(failure({{500'000, 1'000'000}}, 1'000),
              std::string(failurePrefix) + "ffprobe lee 1 subtítulos en vez de 2. No se reemplazó nada.");
}

TEST(WrittenTrackProof, ReadsTheTimesOfBothFormatsAndFFprobesSeconds) {
    const auto srt = Subtitles::parse(Testing::sampleSubRip, SubtitleFormat::srt);
    EXPECT_EQ(WrittenTrackProof::timesOf(*srt),
              (std::vector<CueTime>{{500'000, 1'000'000}, {1'200'000, 1'800'000}}));
    const auto ass = Subtitles::parse(Testing::sampleASS, SubtitleFormat::ass);
    EXPECT_FALSE(WrittenTrackProof::timesOf(*ass).empty());
    // The fraction is scaled to six digits and keeps the sign even when the whole part is zero:
    // -0.5 gives -500'000. Text that is no number gives nullopt, so a missing time cannot pass for
    // zero.
    EXPECT_EQ(FFmpeg::microseconds("12.345000"), 12'345'000);
    EXPECT_EQ(FFmpeg::microseconds("-0.5"), -500'000);
    EXPECT_EQ(FFmpeg::microseconds("N/A"), std::nullopt);
}

} // namespace
} // namespace TalvoKit
