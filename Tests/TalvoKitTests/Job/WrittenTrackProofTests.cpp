#include "Support/ErrorOf.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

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
    // and the pipe's bytes are changed as ffprobe is asked about them.
    const FFmpeg alteringMux{alteringStandIn(folder, "ffmpeg", real.ffmpeg, "*/es.srt"), real.ffprobe};
    const FFmpeg alteringFiles{real.ffmpeg,
                               alteringStandIn(folder, "ffprobe", real.ffprobe, "*.doraviva-*|*/es.srt")};
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    const auto subtitles = folder.write("talk.en.srt", Testing::sampleSubRip);

    struct Row {
        std::string name;
        const FFmpeg& tools;
        fs::path source;
        JobOptions options;
        fs::path output;
    };
    const std::vector<Row> rows = {
        {"video copy", alteringMux, video, {.useCache = false}, folder / "movie.es.mkv"},
        {"sidecar", alteringFiles, video, {.useCache = false, .sidecar = true}, folder / "movie.es.srt"},
        {"subtitle file", alteringFiles, subtitles, {.useCache = false}, folder / "talk.es.srt"},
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
    const std::string message =
        messageOf([&] { job.run(input, output, std::nullopt, [](const JobUpdate&) {}, {}); });
    EXPECT_TRUE(message.starts_with(failurePrefix)) << message;
    EXPECT_EQ(output.str(), "") << "nothing reached the pipe";
}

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
    EXPECT_EQ(FFmpeg::microseconds("12.345000"), 12'345'000);
    EXPECT_EQ(FFmpeg::microseconds("-0.5"), -500'000);
    EXPECT_EQ(FFmpeg::microseconds("N/A"), std::nullopt);
}

} // namespace
} // namespace TalvoKit
