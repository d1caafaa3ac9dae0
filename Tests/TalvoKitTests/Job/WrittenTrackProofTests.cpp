/*
 * Checks that a translation job compares the subtitles it wrote with those it meant to write, and
 * refuses a result whose times, texts or tracks differ. The first tests run whole jobs with one
 * link of the chain changed: a shell script in place of ffmpeg, a document that renders a wrong
 * time, or an engine that answers the same text differently each time. The later tests call
 * WrittenTrackProof directly on cue lists and files built here; a proof is first given its trial,
 * and the check of the written cues is then held to what that trial showed.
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

// Opens the message when the times or the reread of a written file fail. A wrong track count or
// codec is reported without it, so those tests compare the bare message.
constexpr std::string_view failurePrefix = "El archivo escrito no pasó la prueba de tiempos: ";

// Copies the text into a string before the error returned by `errorOf` goes away, so callers may
// keep the result.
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
    // Adds the one bit needed to start the script and keeps the permissions the file already has.
    fs::permissions(script, fs::perms::owner_exec, fs::perm_options::add);
    return script;
}

TEST(WrittenTrackProof, AMuxThatAltersOneTimeFailsTheCopyAfterItsTrialAndReplacesNothing) {
    const Testing::TemporaryFolder folder;
    const auto& real = Testing::tools();
    // The trial muxes its own file, untouched; the mux of the translation reads the rebuilt file
    // after the stand-in changed it.
    const FFmpeg alteringMux{alteringStandIn(folder, "ffmpeg", real.ffmpeg, "*/es.srt"), real.ffprobe};
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    const fs::path output = folder / "movie.es.mkv";
    // The old content is a marker: if it is still there after the failure, the output was not
    // replaced. `overwrite` is set below so that the existing file is not itself a reason to
    // refuse the job.
    Files::write(output, "earlier");
    const TranslationJob job(alteringMux, std::make_shared<EchoBackend>(),
                             {.useCache = false, .overwrite = true}, folder / "cache");
    const std::string message = messageOf([&] { job.run(video, [](const JobUpdate&) {}, {}); });
    EXPECT_TRUE(message.starts_with(failurePrefix)) << message;
    EXPECT_EQ(Files::readAll(output), "earlier") << "nothing replaced";
}

/// The echo engine counting what it is sent, the start-up check included.
class CountingEngine : public EchoBackend {
public:
    int requests() const { return requests_; }

protected:
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        // Counted before the call is passed on, so a request that fails in the base engine counts
        // too.
        ++requests_;
        return EchoBackend::send(system, prompt, stop);
    }

private:
    // Mutable because `send` is const, atomic so that sends running at the same time lose no
    // count.
    mutable std::atomic<int> requests_{0};
};

/// A real document whose rendering moves the second cue's start (1.200 s, as `sampleSubRip`
/// has it) to 1.300 s while its own cues keep it: a writer that gets one time wrong.
class MisrenderingDocument : public SubtitleDocument {
public:
    // Takes ownership of the document. It must not be null, since every method below goes through
    // it without a check.
    explicit MisrenderingDocument(std::unique_ptr<SubtitleDocument> real) : real_(std::move(real)) {}
    std::string fileExtension() const override { return real_->fileExtension(); }
    SubtitleFormat kind() const override { return real_->kind(); }
    std::vector<std::string> texts() override { return real_->texts(); }
    void setTexts(const std::vector<std::string>& texts) override { real_->setTexts(texts); }
    std::vector<CueLayout> layouts() const override { return real_->layouts(); }
    std::vector<TimingSignature> timingSignature() const override { return real_->timingSignature(); }
    void visitCues(const CueVisitor& visit) const override { real_->visitCues(visit); }
    std::string render() const override {
        std::string text = real_->render();
        // Changes the first match only; 12 is the length of `00:00:01,200`. The rendered text has
        // to contain that time, because `replace` throws std::out_of_range when `find` returns
        // npos. This wrapper therefore suits only documents made from the sample subtitles or
        // others with the same time.
        text.replace(text.find("00:00:01,200"), 12, "00:00:01,300");
        return text;
    }

private:
    std::unique_ptr<SubtitleDocument> real_;
};

TEST(WrittenTrackProof, AWriterThatAltersOneTimeIsRefusedByTheTrialBeforeAnyRequest) {
    const Testing::TemporaryFolder folder;
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    // Has the shape of `Subtitles::load`, path and codec in, document out, so the job can use it
    // as its loader. Reading stays correct and only the rendering is wrong.
    const auto misrendering = [](const fs::path& path,
                                 std::string_view codec) -> std::unique_ptr<SubtitleDocument> {
        return std::make_unique<MisrenderingDocument>(Subtitles::load(path, codec));
    };
    // Both outputs are tried, the copy of the movie and the subtitle file on its own, because each
    // has to be refused before the engine is used.
    for (const bool sidecar : {false, true}) {
        SCOPED_TRACE(sidecar ? "sidecar" : "copy");
        // A new engine for each pass, so the count starts from zero and a request in the first
        // pass cannot show up in the second.
        const auto engine = std::make_shared<CountingEngine>();
        const TranslationJob job(Testing::tools(), engine, {.useCache = false, .sidecar = sidecar},
                                 folder / "cache", misrendering);
        const auto refusal = Testing::errorOf<JobError>([&] { job.run(video, [](const JobUpdate&) {}, {}); });
        // The kind sets this apart from a failed check of the finished file: the trial blames the
        // source. The message must also name cue 2, the one whose start was moved.
        EXPECT_EQ(refusal.kind(), JobError::Kind::unplayableSource) << refusal.what();
        EXPECT_NE(std::string(refusal.what()).find("subtítulo 2"), std::string::npos) << refusal.what();
        EXPECT_EQ(engine->requests(), 0) << "nothing was sent";
    }
}

/// A stand-in for ffmpeg that hands every mux (a command with a second input's first stream)
/// `extra` output options before its output: a muxer that puts the new track elsewhere.
fs::path misplacingStandIn(const Testing::TemporaryFolder& folder, const std::string& name,
                           const std::string& extra) {
    // The spaces around `$*` let ` -map 1:0 ` match as whole words even at either end of the
    // command; a command without it goes straight to ffmpeg. Otherwise each turn of the loop
    // shifts the first argument off and appends it again, so after a full round the order is as
    // before. On the last turn `extra` is put in ahead of the output: `a b out` becomes `a b extra
    // out`. `extra` is unquoted, so `-map 1:0` arrives as two arguments.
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
    // The first row maps the new track a second time, giving the source's one track plus two new
    // ones, 3 instead of 2. In the second, `s:1` is the second subtitle stream of the output,
    // counted from zero, which is the new track; coming last, the option wins over an earlier
    // codec choice for that stream.
    const std::vector<Row> rows = {
        {"a second new track", "-map 1:0", "El archivo escrito tiene 3 pistas de subtítulos en vez de 2."},
        {"the new track in another codec", "-c:s:1 ass",
         "La pista nueva del archivo escrito es «ass» en vez de «subrip»."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The distance from the start of the vector is the row's index, so the scripts are named
        // `ffmpeg-0` and `ffmpeg-1`. This works only while `row` is a reference into `rows`; a
        // copy would have an unrelated address.
        const FFmpeg tools{
            misplacingStandIn(folder, "ffmpeg-" + std::to_string(&row - rows.data()), row.extra),
            Testing::tools().ffprobe};
        const fs::path output = folder / "movie.es.mkv";
        // Written anew for each row, so that each refusal is checked against a marker of its own.
        Files::write(output, "earlier");
        const TranslationJob job(tools, std::make_shared<EchoBackend>(),
                                 {.useCache = false, .overwrite = true}, folder / "cache");
        // The whole message is compared, and it has no `failurePrefix`: the tracks are found wrong
        // in number or codec, which is not a matter of times.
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
        // Each `[ES] ` becomes `[ES 1] `, `[ES 2] ` and so on, with the count running on across
        // requests. The replacement does not contain the searched text, so going on from `at + 1`
        // cannot find the same mark again.
        for (auto at = reply.text.find("[ES] "); at != std::string::npos;
             at = reply.text.find("[ES] ", at + 1))
            reply.text.replace(at, 5, "[ES " + std::to_string(++answers_) + "] ");
        return reply;
    }

private:
    // Shared by the const `send` calls, and atomic so that two answers given at once never get the
    // same number.
    mutable std::atomic<int> answers_{0};
};

TEST(WrittenTrackProof, ACueThatRepeatsTheOneBeforeReadsAsOneInTheTranslationAsInTheSource) {
    // ffmpeg shows a cue that repeats the one before it, time and text, once: translated in two
    // ways, the copy would show both where the source shows one.
    const Testing::TemporaryFolder folder;
    // Cues 1 and 2 agree in time and text; cue 3 has the same text at another time. A rule that
    // looked at the text alone would wrongly join all three.
    const auto source = folder.write("talk.en.srt", "1\n00:00:01,000 --> 00:00:02,000\nHello.\n\n"
                                                    "2\n00:00:01,000 --> 00:00:02,000\nHello.\n\n"
                                                    "3\n00:00:03,000 --> 00:00:04,000\nHello.\n");
    // The cache is off so that a stored answer cannot make the third cue equal to the others.
    const TranslationJob job(Testing::tools(), std::make_shared<NumberingEngine>(),
                             {.batchSize = 1, .useCache = false}, folder / "cache");
    EXPECT_NO_THROW(job.run(source, [](const JobUpdate&) {}, {}));
    // `talk.en.srt` gives `talk.es.srt` beside it. The file is read back from disk, so this sees
    // what was written and not what the job held in memory.
    const auto written = Subtitles::load(folder / "talk.es.srt", "subrip")->texts();
    ASSERT_EQ(written.size(), 3U);
    // The engine never gives the same number twice, so equal texts here mean that one answer
    // served both cues.
    EXPECT_EQ(written[0], written[1]);
    EXPECT_NE(written[1], written[2]) << "a repeated text at another time is translated on its own";
}

TEST(WrittenTrackProof, AnUnalteredWriteOnEveryRoadPasses) {
    const Testing::TemporaryFolder folder;
    const auto video = Testing::SampleVideo::englishMovie(folder / "movie.mkv");
    // The counterpart of the refusals above: with the real tools and an honest document, neither
    // the copy nor the subtitle file may be refused. Without it, a proof that refused everything
    // would pass those tests.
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
        // Cue k starts k seconds in: for 20000 that is 20 s, 333 % 60 = 33 min and 5 h, so
        // `05:33:20,000`. The cases below search for exactly this time.
        const int second = k % 60;
        const int minute = (k / 60) % 60;
        const int hour = k / 3600;
        std::array<char, 64> time{};
        // Each cue lasts half a second and ends before the next begins, so no two share a time or
        // overlap.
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
    const auto document = Subtitles::parse(reference, SubtitleFormat::srt);
    const WrittenTrackProof proof(*document, false);
    // Taken from the document in memory, so the check of a written file has something to compare
    // with that never went through the disk. `trialReread` needs no such argument, as it works
    // from the proof's own document.
    const auto expected = WrittenTrackProof::fingerprintOf(*document);
    // Starts from a fresh copy of the reference on each call, so every case holds a single fault.
    // `from` has to occur in the text, or `replace` throws.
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
    const std::string changed =
        "al releerlo, el subtítulo 20000 no es el que se escribió (sus tiempos o su texto cambiaron)";
    // The changed text ends in the letter O in place of the last zero, a difference of one
    // character with the length unchanged. With cue 20000 cut out, cue 20001 takes its place, so
    // the fault is named at 20000 and not as a wrong count. Only when the last cue is missing do
    // the 23999 others match, leaving the count to give it away; that cut falls just before the
    // number 24000 and keeps the blank line that ends the cue before.
    const std::vector<Case> cases = {
        {"as written", reference, ""},
        {"one time moved", replaced("\n05:33:20,000 --> 05:33:20,500", "\n05:33:20,000 --> 05:33:20,600"),
         changed},
        {"one text changed", replaced("Line number 20000\n", "Line number 2000O\n"), changed},
        {"a blank line before a text",
         replaced("05:33:20,500\nLine number 20000\n", "05:33:20,500\n\nLine number 20000\n"), changed},
        {"one cue lost", replaced("20000\n05:33:20,000 --> 05:33:20,500\nLine number 20000\n\n", ""),
         changed},
        {"the last cue lost", reference.substr(0, reference.rfind("\n24000\n") + 1),
         "al releerlo tiene 23999 subtítulos en vez de 24000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto written = folder.write("written.srt", c.written);
        if (c.failure.empty()) {
            // An empty `failure` marks the one unaltered case, which must be accepted and has no
            // message to compare.
            EXPECT_NO_THROW(proof.checkReread(written, expected));
            continue;
        }
        EXPECT_EQ(messageOf([&] { proof.checkReread(written, expected); }),
                  std::string(failurePrefix) + c.failure + ". No se reemplazó nada.");
        // The trial says the same of the untranslated document, as a refusal of the source.
        const auto refusal = Testing::errorOf<JobError>([&] { proof.trialReread(written); });
        EXPECT_EQ(refusal.kind(), JobError::Kind::unplayableSource);
        EXPECT_NE(std::string(refusal.what()).find(c.failure), std::string::npos) << refusal.what();
    }
    // A line our reader refuses is known only within its run: the cues before it are named.
    const auto written = folder.write("written.srt", replaced("05:33:20,500", "05:33:20,50000"));
    const std::string message = messageOf([&] { proof.checkReread(written, expected); });
    const std::string refusal =
        std::string(failurePrefix) + "al releerlo no se pudo leer más allá del subtítulo ";
    ASSERT_TRUE(message.starts_with(refusal)) << message;
    // `stoi` stops at the first character that is not a digit, so the rest of the sentence does no
    // harm.
    const int readBefore = std::stoi(message.substr(refusal.size()));
    // The exact number depends on how many cues a run holds, so only its bounds are tested: above
    // zero, since the first run was read, and below 20000, the cue with the bad line.
    EXPECT_GT(readBefore, 0);
    EXPECT_LT(readBefore, 20'000);
}

TEST(WrittenTrackProof, MatchesWhatAPlayerShowsInAnyOrderWithinTheQuantum) {
    using Cues = std::vector<CueTime>;
    // Start and end in microseconds, so 500'000 is 0.500 s. The last cue has no length, and still
    // has to be matched like the others.
    const Cues source = {{500'000, 1'000'000}, {1'200'000, 1'800'000}, {2'000'000, 2'000'000}};
    struct Case {
        std::string name;
        Cues source;
        Cues written;
        // When true, source cues may be missing from the written list, but a written cue the
        // source lacks is still a mismatch.
        bool subset;
        std::optional<std::string> mismatch;
    };
    // With a quantum of 10'000 µs, a start moved from 500'000 to 509'000 passes and one moved to
    // 511'000 does not. The lists are compared in time order, so losing the cue at 1.200 s is
    // reported as the cue at 2.000 s standing in its place. Repeats of the same times count once,
    // while cues at different times do not, even if only one of them was read.
    const std::vector<Case> cases = {
        {"the same", source, source, false, std::nullopt},
        {"in another order", source, {source[2], source[0], source[1]}, false, std::nullopt},
        {"within the quantum", source, {{509'000, 1'000'000}, source[1], source[2]}, false, std::nullopt},
        {"beyond the quantum",
         source,
         {{511'000, 1'000'000}, source[1], source[2]},
         false,
         "los reproductores leen el subtítulo de 0.511 a 1.000 s donde el original tiene el de 0.500 a 1.000 s"},
        {"one lost",
         source,
         {source[0], source[2]},
         false,
         "los reproductores leen el subtítulo de 2.000 a 2.000 s donde el original tiene el de 1.200 a 1.800 s"},
        {"the last lost",
         source,
         {source[0], source[1]},
         false,
         "a los reproductores les falta el subtítulo de 2.000 a 2.000 s del original"},
        {"one more",
         source,
         {source[0], source[1], source[2], {3'000'000, 3'500'000}},
         false,
         "los reproductores leen el subtítulo de 3.000 a 3.500 s, que el original no tiene"},
        {"one lost, stripped", source, {source[0], source[2]}, true, std::nullopt},
        {"one moved, stripped",
         source,
         {source[0], {1'300'000, 1'800'000}},
         true,
         "los reproductores leen el subtítulo de 1.300 a 1.800 s, que el original no tiene"},
        {"a repeated cue read once",
         {source[0], source[0], source[1]},
         {source[0], source[1]},
         false,
         std::nullopt},
        {"a cue the source shows at two times read once",
         {source[0], source[1]},
         {source[0]},
         false,
         "a los reproductores les falta el subtítulo de 1.200 a 1.800 s del original"},
        {"one extra before the rest",
         source,
         {{100'000, 200'000}, source[0], source[1], source[2]},
         false,
         "los reproductores leen el subtítulo de 0.100 a 0.200 s donde el original tiene el de 0.500 a 1.000 s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty optional means that the lists match; otherwise the text is the middle of the
        // message a user would see.
        EXPECT_EQ(WrittenTrackProof::mismatch(c.source, c.written, c.subset, 10'000), c.mismatch);
    }
}

TEST(WrittenTrackProof, TheWrittenTranslationShowsWhatItsTrialShowed) {
    const auto document = Subtitles::parse(Testing::sampleSubRip, SubtitleFormat::srt);
    const std::vector<CueTime> source = {
        {500'000, 1'000'000}, {1'200'000, 1'800'000}, {3'000'000, 4'000'000}};
    WrittenTrackProof proof(*document, true);
    // The trial shows two of the three source cues and is accepted. From here on the proof expects
    // those two, which is why the trial has to come before the checks.
    proof.trialCues(source, {source[0], source[1]});
    EXPECT_NO_THROW(proof.checkCues(source, {source[1], source[0]}));
    // The remaining cue is a true source cue, so only the number remembered from the trial can
    // refuse this list.
    EXPECT_EQ(messageOf([&] { proof.checkCues(source, {source[0]}); }),
              std::string(failurePrefix) +
                  "los reproductores leen 1 subtítulos en vez de 2. No se reemplazó nada.");
    // A subtitle file written on its own shows what its trial showed.
    WrittenTrackProof file(*document, false);
    // Out of order and with the first cue twice, yet the check below accepts the three distinct
    // cues in order.
    file.trialCues(source, {source[2], source[0], source[0], source[1]});
    // Gives the source's cues on request, as an optional because they may not be available.
    const auto again = [&] { return std::optional(source); };
    EXPECT_NO_THROW(file.checkCuesAsInTrial({source[0], source[1], source[2]}, again))
        << "a repeat read as one";
    EXPECT_EQ(
        messageOf([&] {
            // The second cue starts 100 ms late. As `again` supplies the source's cues, the
            // message can name both the time read and the time expected.
            file.checkCuesAsInTrial({source[0], {1'300'000, 1'800'000}, source[2]}, again);
        }),
        std::string(failurePrefix) +
            "los reproductores leen el subtítulo de 1.300 a 1.800 s donde el original tiene el de 1.200 a "
            "1.800 s. No se reemplazó nada.");
    EXPECT_EQ(
        messageOf([&] {
            // The same wrong list, but now the source's cues cannot be had. What the trial left in
            // the proof is enough to refuse it; only the message becomes general.
            file.checkCuesAsInTrial({source[0], {1'300'000, 1'800'000}, source[2]},
                                    [] { return std::optional<std::vector<CueTime>>(); });
        }),
        std::string(failurePrefix) +
            "los reproductores leen los subtítulos en otros tiempos que los del original. No se reemplazó nada.");
    // A trial that shows nothing of a document with cues is no trial passed.
    WrittenTrackProof unread(*document, false);
    EXPECT_EQ(Testing::errorOf<JobError>([&] { unread.trialCues({}, {}); }).kind(),
              JobError::Kind::unplayableSource);
}

TEST(WrittenTrackProof, ReadsTheTimesWeWriteAsFFmpegReadsThem) {
    // Where no player reads a source at all, these stand for what it shows.
    const auto srt = Subtitles::parse("1\n00:01:39 --> 00:01:41,04\nA\n\n2\n0:0:1,5 --> 0:0:2,5\nB\n",
                                      SubtitleFormat::srt);
    // The digits after the comma are a whole number of milliseconds and not a decimal fraction:
    // `,04` is 4 ms, giving 101'004'000, and `1,5` is 1.005 s, not 1.5 s. A time without a comma
    // has zero milliseconds.
    EXPECT_EQ(WrittenTrackProof::timesOf(*srt),
              (std::vector<CueTime>{{99'000'000, 101'004'000}, {1'005'000, 2'005'000}}));
    std::string script = Testing::sampleASS;
    script +=
        "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,note\nDialogue: 0,0:00:04.5,0:00:05.00,Default,,0,0,0,,B\n";
    // In ASS the digits after the point count hundredths, so `4.5` is 4.05 s. The `Comment` line
    // from 2 to 3 s is left out because it is never shown, which leaves the sample's own cue and
    // the added `Dialogue`.
    EXPECT_EQ(WrittenTrackProof::timesOf(*Subtitles::parse(script, SubtitleFormat::ass)),
              (std::vector<CueTime>{{500'000, 1'000'000}, {4'050'000, 5'000'000}}));
}

TEST(WrittenTrackProof, ReadsFFprobesSeconds) {
    EXPECT_EQ(FFmpeg::microseconds("12.345000"), 12'345'000);
    // The whole part is `-0`, which loses its sign as an integer, so the minus has to be applied
    // to the fraction as well.
    EXPECT_EQ(FFmpeg::microseconds("-0.5"), -500'000);
    // ffprobe prints `N/A` for a time it does not know. That must stay distinct from zero, which
    // is a valid time.
    EXPECT_EQ(FFmpeg::microseconds("N/A"), std::nullopt);
}

} // namespace
} // namespace TalvoKit
