// The translation job against the raw ffmpeg commands it runs (probe, extract, mux, probe) plus
// one fsync of their output, the least a write that must survive a power cut costs, so that what
// the job adds (the cue counts, flushing and renaming the staged output) shows,
// measured side by side in one process, so that both pay the same process start-up costs and
// the login shell's path, which a process looks up once, is already known. Best of three.
// With --proof, the job on a long track beside what the proof on its written file adds at its
// end: the written side of the proof (our reread of the rebuilt track, which runs beside the
// mux, and a player's reading of both tracks of the copy, compared) against the whole job,
// target at most 5 %.
// Usage: JobBench [--proof] VIDEO   (bench/job.sh generates the inputs and runs it)

#include "BestOfThree.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Media/FFmpeg.h"
#include "TalvoKit/Media/SubtitlePackets.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/Shell.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <future>

using namespace TalvoKit;
namespace fs = std::filesystem;

namespace {

void runChecked(const fs::path& program, const std::vector<std::string>& arguments) {
    if (!Shell::run(program, arguments).ok())
        throw std::runtime_error("a raw command failed: " + program.string());
}

/// The job on `video` (best of three) beside the written side of its proof on the copy it wrote.
int measureProof(const FFmpeg& tools, const fs::path& video) {
    const ScratchFolder out("doraviva-bench-");
    JobOptions options;
    options.useCache = false;
    options.batchSize = 100;
    options.concurrency = 8;
    options.outputPath = out.path() / "job.mkv";
    JobResult result;
    const double job = bestOfThree([&] {
        fs::remove(*options.outputPath);
        result = TranslationJob(tools, std::make_shared<EchoBackend>(), options, out.path())
                     .run(video, [](const JobUpdate&) {}, {});
    });
    const auto info = tools.inspect(video);
    const fs::path extracted = tools.extract(info.tracks.front(), video, out.path());
    const auto reference = Subtitles::load(extracted, info.tracks.front().codec);
    WrittenTrackProof proof(*reference, false);
    const auto expected = WrittenTrackProof::fingerprintOf(*reference);
    const auto cues = [&] {
        return SubtitlePackets::read(*options.outputPath, {0, result.finalTracks.size() - 1}, {});
    };
    const auto trial = cues();
    proof.trialCues(trial[0], trial[1]);
    // As the job runs them: our reread beside a player's reading of the copy.
    const double writtenSide = bestOfThree([&] {
        auto reread = std::async(std::launch::async, [&] { proof.checkReread(extracted, expected); });
        const auto shown = cues();
        proof.checkCues(shown[0], shown[1]);
        reread.get();
    });
    const double rereadAlone = bestOfThree([&] { proof.checkReread(extracted, expected); });
    std::printf("job %.3f s   written side of the proof %.3f s   share %.3f (target <= 0.05)"
                "   (our reread alone %.3f s)\n",
                job, writtenSide, writtenSide / job, rereadAlone);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const bool proof = argc == 3 && std::string_view(argv[1]) == "--proof";
    if (argc != 2 && !proof) {
        std::fprintf(stderr, "usage: JobBench [--proof] VIDEO\n");
        return 2;
    }
    const fs::path video = argv[argc - 1];
    const auto tools = FFmpeg::locate(std::nullopt);
    if (!tools) {
        std::fprintf(stderr, "ffmpeg not found\n");
        return 1;
    }
    if (proof)
        return measureProof(*tools, video);
    const std::vector<std::string> probe = {"-v",   "error",         "-print_format",
                                            "json", "-show_streams", "-show_format"};
    const double raw = bestOfThree([&] {
        const ScratchFolder work("doraviva-bench-");
        auto first = probe;
        first.push_back(video.string());
        runChecked(tools->ffprobe, first);
        const auto extracted = (work.path() / "source_1.srt").string();
        runChecked(tools->ffmpeg,
                   {"-y", "-v", "error", "-i", video.string(), "-map", "0:1", "-c:s", "copy", extracted});
        const auto output = (work.path() / "raw.mkv").string();
        runChecked(tools->ffmpeg, {"-y",
                                   "-v",
                                   "error",
                                   "-i",
                                   video.string(),
                                   "-sub_charenc",
                                   "UTF-8",
                                   "-i",
                                   extracted,
                                   "-map",
                                   "0",
                                   "-map",
                                   "1:0",
                                   "-c",
                                   "copy",
                                   "-map_metadata",
                                   "0",
                                   "-map_chapters",
                                   "0",
                                   "-metadata:s:s:1",
                                   "language=spa",
                                   "-metadata:s:s:1",
                                   "title=Español (traducido)",
                                   "-disposition:s:1",
                                   "0",
                                   output});
        // The floor of a write that survives a power cut: the output flushed to the disk once.
        Files::flushToDisk(output);
        auto last = probe;
        last.push_back(output);
        runChecked(tools->ffprobe, last);
    });
    const double job = bestOfThree([&] {
        const ScratchFolder out("doraviva-bench-");
        JobOptions options;
        options.useCache = false;
        options.outputPath = out.path() / "job.mkv";
        TranslationJob(*tools, std::make_shared<EchoBackend>(), options, out.path())
            .run(video, [](const JobUpdate&) {}, {});
    });
    std::printf("job %.3f s   raw ffmpeg commands + one fsync %.3f s   ratio %.3f (target <= 1.05)\n", job,
                raw, job / raw);
    return 0;
}
