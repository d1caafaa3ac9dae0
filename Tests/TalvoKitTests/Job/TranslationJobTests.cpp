#include "Support/CaseFoldingFolder.h"
#include "Support/ErrorOf.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "Support/UntilStopped.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/Engines/Retry.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/TranslationCache.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <sys/mount.h>
#include <thread>
#include <unistd.h>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// The echo engine, counting its calls and, when asked, taking its time so that a test can
/// stop it midway.
class RecordingEngine : public EchoBackend {
public:
    // With the default delay of zero the wait in send ends at once, so the engine just counts and
    // echoes.
    explicit RecordingEngine(std::chrono::milliseconds delay = {}) : delay_(delay) {}
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        // The call counts itself in before the maximum is compared. The matching decrement comes
        // before the throw, so a cancelled call does not stay counted as running.
        const int running = ++running_;
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends when
        // this call has stored its number or another has stored one at least as high: with running
        // 3 and seen 2, a rival that stores 4 first ends the loop and 4 stands.
        for (int seen = maxRunning_; running > seen && !maxRunning_.compare_exchange_weak(seen, running);)
            ;
        // Cancelled calls are counted as well. Tests that expect exact numbers, such as 2 calls
        // for two texts, rely on the echo engine's start-up check not coming through send.
        ++calls_;
        // Nobody notifies this condition, which is why it and the mutex can be local: they serve
        // as a sleep that a stop request can cut short.
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate is constantly false, so wait_for returns false after a time-out and after
        // a stop alike. The token has to be asked to tell the two apart.
        const bool stopped = wake.wait_for(lock, stop, delay_, [] { return false; }) || stop.stop_requested();
        --running_;
        if (stopped)
            throw CancellationError();
        return EchoBackend::send(system, prompt, stop);
    }
    int calls() const { return calls_; }
    int maxRunning() const { return maxRunning_; }

private:
    std::chrono::milliseconds delay_;
    // The counters are mutable because send is const, and atomic because several batches can be in
    // send at the same time.
    mutable std::atomic<int> calls_{0};
    mutable std::atomic<int> running_{0};
    mutable std::atomic<int> maxRunning_{0};
};

/// A real document whose timing, once the translations are put in, is changed by `retime`:
/// what a rebuild that moved or lost a cue would hand back.
class RetimedDocument : public SubtitleDocument {
public:
    using Retime = std::function<void(std::vector<TimingSignature>&)>;
    // Takes over the real document. The other calls are handed on to it, and the timing is the one
    // thing that is altered.
    RetimedDocument(std::unique_ptr<SubtitleDocument> real, Retime retime)
        : real_(std::move(real)), retime_(std::move(retime)) {}

    std::string fileExtension() const override { return real_->fileExtension(); }
    SubtitleFormat kind() const override { return real_->kind(); }
    std::vector<std::string> texts() override { return real_->texts(); }
    void setTexts(const std::vector<std::string>& texts) override {
        real_->setTexts(texts);
        rebuilt_ = true;
    }
    std::vector<CueLayout> layouts() const override { return real_->layouts(); }
    std::vector<TimingSignature> timingSignature() const override {
        auto signature = real_->timingSignature();
        if (rebuilt_)
            retime_(signature);
        return signature;
    }
    void visitCues(const CueVisitor& visit) const override {
        const auto signature = timingSignature();
        std::size_t k = 0;
        real_->visitCues(
            [&](const TimingSignature&, std::string_view text) { visit(signature.at(k++), text); });
    }
    std::string render() const override { return real_->render(); }

private:
    std::unique_ptr<SubtitleDocument> real_;
    Retime retime_;
    bool rebuilt_ = false;
};

/// The echo engine until `finished` batches are in; then the run ends early, `how` says how.
class InterruptingEngine : public EchoBackend {
public:
    enum class Ending { fatalFailure, cancel };
    // finished is the number of calls that are answered normally before the chosen ending.
    InterruptingEngine(int finished, Ending how) : finished_(finished), how_(how) {}

    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        // The count goes up before the comparison: with finished 2, calls 1 and 2 are echoed and
        // call 3 ends the run. The calls follow batch order as long as the job runs one batch at a
        // time.
        if (++calls_ <= finished_)
            return EchoBackend::send(system, prompt, stop);
        if (how_ == Ending::fatalFailure)
            throw TranslationError("La API key fue rechazada (401): revoked", true);
        cancel.request_stop(); // as the user does while this batch is pending
        // There is no return on this path, so blockUntilStopped has to leave by throwing once the
        // stop arrives.
        Testing::blockUntilStopped(stop);
    }

    // Public so that a test can pass its token to the job: the request made inside send then stops
    // the whole job, as a user's would. It is mutable because send is const.
    mutable std::stop_source cancel;

private:
    int finished_;
    Ending how_;
    mutable std::atomic<int> calls_{0};
};

/// The echo engine, keeping every prompt it was sent.
class PromptRecorder : public EchoBackend {
public:
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        // The lock lasts through the echo call too, so batches sent in parallel pass one at a time
        // and the prompts are kept in the order they arrived.
        const std::lock_guard lock(mutex_);
        prompts_.push_back(prompt);
        return EchoBackend::send(system, prompt, stop);
    }
    std::vector<std::string> prompts() const {
        // Returns a copy made under the lock, so the caller can go through it while the engine is
        // still in use.
        const std::lock_guard lock(mutex_);
        return prompts_;
    }

private:
    mutable std::mutex mutex_;
    mutable std::vector<std::string> prompts_;
};

/// Every job test runs with a temporary folder of its own, so that "no work folder left"
/// can be checked without seeing other tests' folders.
class TranslationJobTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder has to exist even if no job ever makes a work folder, because workFolders
        // iterates over it and directory_iterator throws on a missing path.
        fs::create_directories(folder / "tmp");
        setenv("TMPDIR", (folder / "tmp").c_str(), 1); // NOLINT(concurrency-mt-unsafe): before any thread
    }
    void TearDown() override {
        unsetenv("TMPDIR"); // NOLINT(concurrency-mt-unsafe)
    }

    // Looks for names that start with the prefix, directly in the temporary folder. The hidden
    // files beside an output carry the prefix after a dot and are found by hiddenFiles instead.
    std::vector<std::string> workFolders() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(folder / "tmp"))
            if (entry.path().filename().string().starts_with("doraviva-"))
                found.push_back(entry.path().filename().string());
        return found;
    }

    /// A small MKV whose subtitle streams carry `tracks`: (language, disposition) pairs over
    /// one English SubRip text.
    fs::path
    makeVideo(const std::vector<std::pair<std::string, std::string>>& tracks,
              const std::string& name = "movie.mkv",
              const std::string& subtitles = "1\n00:00:00,500 --> 00:00:01,000\n[DOOR CLOSES]\n\n"
                                             "2\n00:00:01,200 --> 00:00:01,800\nJOHN: Good night.\n\n"
                                             "3\n00:00:01,850 --> 00:00:01,950\n...\n") {
        // All the tracks share this one file and differ just in language and disposition. The
        // default text has three kinds of cue: a sound description that stripping drops, a spoken
        // line with its speaker, and an ellipsis that is not sent to the engine.
        const auto srt = folder.write("en.srt", subtitles);
        Testing::SampleVideo video;
        for (const auto& [language, disposition] : tracks)
            video.track({.file = srt, .language = language, .disposition = disposition});
        return video.write(folder / name);
    }

    JobResult run(const fs::path& source, JobOptions options,
                  const std::shared_ptr<const TranslationBackend>& engine = nullptr,
                  std::vector<JobUpdate>* updates = nullptr, const std::stop_token& stop = {}) {
        // A null engine means the plain echo engine. The job is new for each call, so what a later
        // run knows of an earlier one comes from the disk or from an engine the test passes to
        // both.
        const TranslationJob job(Testing::tools(), engine ? engine : std::make_shared<EchoBackend>(),
                                 std::move(options), folder / "cache");
        return job.run(
            source,
            [&](const JobUpdate& update) {
                // The vector has no lock, so this relies on reports arriving one at a time.
                if (updates)
                    updates->push_back(update);
            },
            stop);
    }

    /// The message of the `Error` that `action` throws.
    template <typename Error, typename Action> static std::string failureOf(Action action) {
        // The string is built within the same expression, while the error that owns the characters
        // still exists.
        return Testing::errorOf<Error>(std::move(action)).what();
    }

    /// The names in `where` that a job hides beside its output (staged files, lock files).
    static std::vector<std::string> hiddenFiles(const fs::path& where) {
        // The mark is searched for anywhere in the name, so the result does not depend on what a
        // job puts in front of it.
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(where))
            if (entry.path().filename().string().find(".doraviva-") != std::string::npos)
                found.push_back(entry.path().filename().string());
        return found;
    }

    // The fixture is destroyed after TearDown, so TMPDIR no longer points into this folder when
    // the member goes.
    Testing::TemporaryFolder folder;
};

/// A server of the OpenAI chat format that answers the start-up check and translates every
/// block with `translate`.
void answerBlocks(Testing::ScriptedServer& server, std::function<std::string(const std::string&)> translate) {
    server.answerWith(
        [translate = std::move(translate)](const Testing::Received& request) -> Testing::Answer {
            const auto body = nlohmann::json::parse(request.body);
            // In the chat format the messages are in order, so the last one is the prompt and the
            // system text comes before it.
            const std::string prompt = body["messages"].back()["content"].get<std::string>();
            // This stays the answer when the prompt has no block header, which is how the start-up
            // check is told from a batch.
            std::string content = "PONG";
            // Searching from the end finds the last header, so whatever comes before it in the
            // prompt is kept out of the split.
            if (const auto at = prompt.rfind(BlockProtocol::header); at != std::string::npos) {
                std::vector<std::pair<long long, std::string>> blocks;
                // The blocks keep their numbers and just the text passes through translate, so the
                // reply has the same form as the request.
                for (const auto& [number, text] : BlockProtocol::split(std::string_view(prompt).substr(at)))
                    blocks.emplace_back(number, translate(text));
                content = BlockProtocol::build(blocks);
            }
            // The outer braces after "choices" make an array with one object in it. nlohmann reads
            // a braced list of name and value pairs as an object, so with one level less choices
            // would itself be an object.
            const nlohmann::json answer = {
                {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}};
            return {200, answer.dump()};
        });
}

TEST_F(TranslationJobTest, TranslatesEndToEndKeepingEveryTiming) {
    const auto source = makeVideo({{"eng", "0"}});
    std::vector<JobUpdate> updates;
    const auto result = run(source, {.makeDefault = true, .trackTitle = "Castellano"}, nullptr, &updates);

    EXPECT_EQ(result.outputPath, folder / "movie.es.mkv");
    // All three cues count as translated, the ellipsis too, although it comes back unchanged
    // further down.
    EXPECT_EQ(result.translatedCount, 3);
    EXPECT_EQ(result.removedDescriptions, 0);
    EXPECT_EQ(result.failedLines, 0);
    ASSERT_EQ(result.finalTracks.size(), 2U);
    EXPECT_EQ(result.finalTracks[1].language, "spa");
    EXPECT_EQ(result.finalTracks[1].title, "Castellano");
    EXPECT_TRUE(result.finalTracks[1].isDefault);
    EXPECT_FALSE(result.finalTracks[0].isDefault);

    // The new track is taken out of the finished MKV and compared with the original SubRip file,
    // so the timing is checked after the muxer has handled it and not just after the rebuild.
    const auto extractedFolder = folder / "check";
    fs::create_directories(extractedFolder);
    const auto spanish = Subtitles::load(
        Testing::tools().extract(result.finalTracks[1], result.outputPath, extractedFolder), "subrip");
    const auto english = Subtitles::load(folder / "en.srt", "subrip");
    EXPECT_EQ(spanish->timingSignature(), english->timingSignature());
    const auto texts = spanish->texts();
    EXPECT_EQ(texts[0], "[ES] [DOOR CLOSES]");
    EXPECT_EQ(texts[1], "[ES] JOHN: Good night.");
    EXPECT_EQ(texts[2], "...") << "nothing to translate";
    EXPECT_TRUE(workFolders().empty());
    // The cache file is named after the source without its extension: movie.mkv gives movie.json.
    EXPECT_TRUE(fs::exists(folder / "cache" / "movie.json"));
}

struct SidecarCase {
    std::string container;
    std::string subtitleName;
    std::string subtitle;
    // The ffmpeg arguments for the subtitle stream. MP4 cannot hold SubRip as it is, so that row
    // converts it to mov_text.
    std::vector<std::string> codec;
    // The extension follows the track and not the container: mov_text in an MP4 comes out as .srt,
    // and an ASS track stays .ass.
    std::string written;
};

TEST_F(TranslationJobTest, ASidecarIsWrittenBesideTheVideoWhichStaysUntouched) {
    const std::vector<SidecarCase> cases = {
        {"movie.mkv", "in.srt", Testing::sampleSubRip, {"-c:s", "copy"}, "movie.es.srt"},
        {"styled.mkv", "in.ass", Testing::sampleASS, {"-c:s", "copy"}, "styled.es.ass"},
        {"phone.mp4", "in.srt", Testing::sampleSubRip, {"-c:s", "mov_text"}, "phone.es.srt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.container);
        const auto subtitle = folder.write(c.subtitleName, c.subtitle);
        // The helper's arguments carry the first input, so the subtitle file added next is input 1
        // in the -map pair.
        auto arguments = Testing::tinyVideoInput();
        arguments.insert(arguments.end(),
                         {"-i", subtitle.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4"});
        arguments.insert(arguments.end(), c.codec.begin(), c.codec.end());
        arguments.insert(arguments.end(),
                         {"-metadata:s:s:0", "language=eng", (folder / c.container).string()});
        Testing::makeWithFFmpeg(arguments);
        const auto video = folder / c.container;
        // Read before the run, so that the comparison afterwards would show even one changed byte.
        const std::string videoBytes = Files::readAll(video);

        std::vector<JobUpdate> updates;
        const auto result = run(video, {.sidecar = true}, nullptr, &updates);
        EXPECT_EQ(result.outputPath, folder / c.written);
        EXPECT_EQ(Files::readAll(video), videoBytes);
        EXPECT_FALSE(fs::exists(TranslationJob::defaultOutputPath(video, ".es"))) << "no copy of the video";
        EXPECT_EQ(updates.back(), (JobUpdate{JobStage::done, c.written, 1.0}));
        // With a sidecar there is no video to write, so the muxing stage must be absent from the
        // reports altogether, not just pass quickly.
        EXPECT_TRUE(std::none_of(updates.begin(), updates.end(),
                                 [](const JobUpdate& u) { return u.stage == JobStage::muxing; }));

        // The comparison uses the track as ffmpeg gives it back from the video, not the file it
        // was made from, because the trip through mov_text may change the text on the way in.
        const auto extracted =
            Testing::tools().extract(Testing::tools().inspect(video).tracks.at(0), video, folder / "tmp");
        const auto english = Subtitles::load(extracted, "");
        const auto spanish = Subtitles::load(result.outputPath, "");
        EXPECT_EQ(spanish->timingSignature(), english->timingSignature());
        EXPECT_EQ(spanish->texts().front(), "[ES] " + english->texts().front());
        // Taken away before the next case extracts into the same folder.
        fs::remove(extracted);
    }
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(TranslationJobTest, ACueWithAnEmptyLineInsideIsTranslatedWhole) {
    // ffmpeg turns an ASS "\\N\\N" into a SubRip cue with an empty line between its lines.
    const auto ass = folder.write("top.ass", std::string(Testing::sampleASS) +
                                                 "Dialogue: 0,0:00:01.20,0:00:01.80,Default,,0,0,0,,"
                                                 "{\\c&H0000FF&}Top line\\N\\NBottom line\n");
    const auto source = Testing::SampleVideo()
                            .subtitleCodec("subrip")
                            .track({.file = ass, .language = "eng"})
                            .write(folder / "blank.mkv");

    const auto result = run(source, {.useCache = false});
    EXPECT_EQ(result.failedLines, 0);
    ASSERT_EQ(result.finalTracks.size(), 2U);
    const auto check = folder / "check";
    fs::create_directories(check);
    const auto spanish =
        Subtitles::load(Testing::tools().extract(result.finalTracks[1], result.outputPath, check), "subrip");
    // ASS writes a colour as blue, green, red, so the &H0000FF& of the source comes back as
    // #ff0000 in the SubRip text.
    const auto texts = spanish->texts();
    // One cue comes from the sample and the second is the line added above. An empty line read as
    // the end of a cue would have cut that one short.
    ASSERT_EQ(texts.size(), 2U);
    // Every line and the closing tags arrive; ffmpeg's own SubRip reader folds the empty line
    // when it muxes the rebuilt file.
    EXPECT_EQ(texts[1], "[ES] <font size=\"20\"><font color=\"#ff0000\">Top line\nBottom line</font></font>");
}

TEST_F(TranslationJobTest, ReportsArriveInStageOrder) {
    const auto source = makeVideo({{"eng", "0"}});
    const auto stages = [&](bool strip) {
        std::vector<JobUpdate> updates;
        // The lambda runs twice on the same source: overwrite lets the second run replace the
        // first one's file, and without the cache both have to translate.
        run(source, {.stripSDH = strip, .useCache = false, .overwrite = true}, nullptr, &updates);
        std::vector<JobStage> seen;
        // Reports in a row from one stage are folded into one entry. A stage that came back after
        // another had begun would be listed twice and fail the comparison.
        for (const auto& update : updates)
            if (seen.empty() || seen.back() != update.stage)
                seen.push_back(update.stage);
        EXPECT_EQ(updates.front().detail, "movie.mkv");
        EXPECT_EQ(updates.back(), (JobUpdate{JobStage::done, "movie.es.mkv", 1.0}));
        return std::make_pair(seen, updates);
    };
    const auto [plain, updates] = stages(false);
    EXPECT_EQ(plain, (std::vector<JobStage>{JobStage::analyzing, JobStage::extracting, JobStage::checking,
                                            JobStage::translating, JobStage::rebuilding, JobStage::muxing,
                                            JobStage::verifying, JobStage::done}));
    // An iterator to the first translating report; the two after it are read by offset.
    const auto translating = std::find_if(
        updates.begin(), updates.end(), [](const JobUpdate& u) { return u.stage == JobStage::translating; });
    EXPECT_EQ(*translating, (JobUpdate{JobStage::translating, "3 subtítulos", 0.0}));
    EXPECT_EQ(translating[1].detail, "1 de 3") << "the skipped text is settled at once";
    // The count goes from 1 straight to 3 because both remaining texts travel in one batch.
    EXPECT_EQ(translating[2], (JobUpdate{JobStage::translating, "3 de 3", 1.0}));

    // Stripping comes before the engine check and the translation, so dropped descriptions are not
    // sent.
    const auto [stripped, _] = stages(true);
    EXPECT_EQ(stripped,
              (std::vector<JobStage>{JobStage::analyzing, JobStage::extracting, JobStage::stripping,
                                     JobStage::checking, JobStage::translating, JobStage::rebuilding,
                                     JobStage::muxing, JobStage::verifying, JobStage::done}));
}

/// The echo engine at a steady pace, whose first request the service answers with a 429 and
/// Retry-After: 20 before letting it through.
class RateLimitedEngine : public EchoBackend {
public:
    Reply send(const std::string& system, const std::string& prompt, std::stop_token stop) const override {
        // Gives each answer a length that can be measured, so that the estimate rests on a real
        // pace.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // The function passed last stands in for the sleep between attempts and does nothing. The
        // wait of 20 s is reported but not spent.
        return Retry::withBackoff(
            2,
            [&](int attempt) {
                // exchange returns the earlier value, so just the first request of the engine's
                // life is refused. A plain check of attempt would refuse the first try of each
                // batch.
                if (attempt == 0 && !limited_.exchange(true))
                    throw TranslationError("El servicio está saturado (429): espere", false,
                                           std::chrono::seconds(20));
                return EchoBackend::send(system, prompt, stop);
            },
            stop, [](std::chrono::seconds, const std::stop_token&) {});
    }

private:
    mutable std::atomic<bool> limited_{false};
};

TEST_F(TranslationJobTest, TheTranslatingDetailShowsTheWaitForTheServiceAndTheTimeLeft) {
    std::string subtitles;
    for (int i = 0; i < 8; ++i) {
        // The cues start one second apart and last half a second. One digit is enough as i stops
        // at 7: the last cue runs from 00:00:07,000 to 00:00:07,500.
        const std::string start = "00:00:0" + std::to_string(i);
        for (const std::string& piece : {std::to_string(i + 1), "\n" + start, ",000 --> " + start,
                                         ",500\nLine number " + std::to_string(i), std::string("\n\n")})
            subtitles += piece;
    }
    std::vector<JobUpdate> updates;
    // One text to a batch and one batch at a time make the order of the reports fixed, which the
    // checks by index below depend on.
    run(makeVideo({{"eng", "0"}}, "movie.mkv", subtitles),
        {.batchSize = 1, .concurrency = 1, .useCache = false}, std::make_shared<RateLimitedEngine>(),
        &updates);
    std::vector<std::string> details;
    for (const auto& update : updates)
        if (update.stage == JobStage::translating)
            details.push_back(update.detail);
    ASSERT_GE(details.size(), 4U);
    // Two reports come before the wait shows, so it is at index 2. The refused request brought no
    // answer, so the count is still 0.
    EXPECT_EQ(details[2], "0 de 8  ·  esperando al servicio, 20 s");
    EXPECT_EQ(details[3], "0 de 8") << "the wait is over";
    EXPECT_EQ(details.back().substr(0, 6), "8 de 8") << "no estimate once everything is done";
    EXPECT_EQ(details.back().find("restantes"), std::string::npos);
    const auto estimated = std::find_if(details.begin(), details.end(), [](const std::string& detail) {
        return detail.find("restantes") != std::string::npos;
    });
    ASSERT_NE(estimated, details.end());
    // Five lines are left at a little over 20 ms each, about a tenth of a second. The wording
    // starts at 10 s, so that is what the user reads.
    EXPECT_EQ(*estimated, "3 de 8  ·  ~10 s restantes") << "after three answers, at the pace measured";
}

TEST_F(TranslationJobTest, StrippingCountsTheDroppedDescriptions) {
    // The bracketed description is dropped before counting, which leaves the spoken line and the
    // ellipsis as the 2 translated cues.
    const auto result = run(makeVideo({{"eng", "0"}}), {.stripSDH = true});
    EXPECT_EQ(result.removedDescriptions, 1);
    EXPECT_EQ(result.translatedCount, 2);
}

TEST_F(TranslationJobTest, RefusalsComeBeforeAnyFileIsWritten) {
    const auto plain = Testing::SampleVideo().write(folder / "plain.mkv");
    EXPECT_EQ(failureOf<JobError>([&] { run(plain, {}); }),
              "El archivo no tiene ninguna pista de subtítulos, no hay nada que traducir.");

    // The Spanish track here has no forced flag and so counts as full subtitles. A track that is
    // merely forced does not stop the run, as OnlyForcedSpanishIsTranslated shows.
    const auto spanish = makeVideo({{"spa", "0"}, {"eng", "0"}}, "spanish.mkv");
    EXPECT_EQ(failureOf<JobError>([&] { run(spanish, {}); }),
              "El archivo ya tiene subtítulos en español. Activá «Traducir igual» si querés hacerlo de todos "
              "modos.");
    EXPECT_NO_THROW(run(spanish, {.force = true}));

    const auto french = makeVideo({{"fre", "0"}}, "french.mkv");
    EXPECT_EQ(failureOf<JobError>([&] { run(french, {}); }),
              "No encontré ninguna pista de subtítulos en inglés. Elegí una pista a mano en la lista.");
    // The index counts the streams of the file. The video is 0, so 1 is the French track.
    EXPECT_EQ(run(french, {.forcedTrackIndex = 1}).finalTracks.size(), 2U) << "a chosen track wins";
    // The run just above has written the default output, so this one has to be allowed to replace
    // it.
    EXPECT_EQ(run(french, {.sourceLanguage = "French", .overwrite = true}).finalTracks.size(), 2U);

    // The three paths are spelled differently but lead to one file, so comparing them as text
    // would miss two.
    for (const auto& same :
         {folder / "french.mkv", folder / "." / "french.mkv", folder / "tmp" / ".." / "french.mkv"})
        EXPECT_EQ(failureOf<JobError>([&] { run(french, {.outputPath = same, .forcedTrackIndex = 1}); }),
                  "La salida no puede ser el mismo archivo que la entrada.")
            << same;
    // A hard link has a name of its own that no cleaning up of the path can match to the source.
    // The job has to compare the files themselves.
    fs::create_hard_link(french, folder / "hard.mkv");
    EXPECT_EQ(
        failureOf<JobError>([&] { run(french, {.outputPath = folder / "hard.mkv", .forcedTrackIndex = 1}); }),
        "La salida no puede ser el mismo archivo que la entrada.");
    // Runs that succeeded and runs that were refused are both covered here.
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(TranslationJobTest, ALinkPlantedAtTheOutputNameIsReplacedNotFollowed) {
    const auto source = makeVideo({{"eng", "0"}});
    const auto victim = folder.write("victim.txt", "the user's own file");
    const auto elsewhere = folder / "elsewhere.mkv";
    // One link leads to an unrelated file and the other to the source itself, so following either
    // during the write would destroy something different.
    fs::create_symlink(victim, folder / "movie.es.mkv");
    fs::create_symlink(source, elsewhere);
    for (const auto& output : {folder / "movie.es.mkv", elsewhere}) {
        SCOPED_TRACE(output);
        // For the second link this is the answer too, not the one about input and output being the
        // same file: the link is judged as an entry at that name and not by its target.
        EXPECT_EQ(failureOf<JobError>([&] { run(source, {.outputPath = output}); }),
                  "Ya existe «" + output.string() + "». No lo reemplazo sin que lo pidas.")
            << "a link is something at the name too";
        EXPECT_EQ(run(source, {.outputPath = output, .overwrite = true}).finalTracks.size(), 2U);
        // The name now holds an ordinary file. Still finding a link would mean that the write had
        // gone through it.
        EXPECT_FALSE(fs::is_symlink(output));
        EXPECT_EQ(Testing::tools().inspect(output).tracks.size(), 2U);
    }
    EXPECT_EQ(Files::readAll(victim), "the user's own file");
    EXPECT_EQ(Testing::tools().inspect(source).tracks.size(), 1U) << "the source is untouched";
}

TEST_F(TranslationJobTest, OnlyForcedSpanishIsTranslated) {
    // Two tracks go in and a third comes out, so the forced Spanish track is kept beside the new
    // one.
    const auto result = run(makeVideo({{"spa", "forced"}, {"eng", "0"}}), {});
    EXPECT_EQ(result.finalTracks.size(), 3U);
}

TEST_F(TranslationJobTest, ImageTracksAreRefusedByName) {
    // A stand-in ffprobe describes image tracks that ffmpeg cannot make from text.
    const auto probe = folder.write("ffprobe", R"(#!/bin/sh
cat <<'JSON'
{"streams":[{"index":1,"codec_type":"subtitle","codec_name":"hdmv_pgs_subtitle","tags":{"language":"eng"}},
 {"index":2,"codec_type":"subtitle","codec_name":"dvd_subtitle","tags":{"language":"eng"}},
 {"index":3,"codec_type":"subtitle","codec_name":"hdmv_pgs_subtitle","tags":{"language":"eng"}},
 {"index":4,"codec_type":"subtitle","codec_name":"subrip","tags":{"language":"fre"}}]}
JSON
)");
    // The job runs the probe as a program, so the script needs the execute bit that a freshly
    // written file lacks.
    fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);
    // The content does not matter, since the script prints the same streams whatever file it is
    // given.
    const auto source = folder.write("video.mkv", "x");
    const auto jobWith = [&](JobOptions options) {
        return TranslationJob({Testing::tools().ffmpeg, probe}, std::make_shared<EchoBackend>(),
                              std::move(options), folder / "cache");
    };
    // The French text track is not offered as a substitute. The message names each image codec
    // once and in alphabetical order, although hdmv_pgs_subtitle comes first in the file and
    // appears twice.
    EXPECT_EQ(failureOf<JobError>([&] { jobWith({}).run(source, [](const JobUpdate&) {}, {}); }),
              "No hay subtítulos de texto para traducir. Las pistas disponibles son de imagen (dvd_subtitle, "
              "hdmv_pgs_subtitle) y harían falta OCR.");
    // Choosing a track by hand skips the search by language but not the check that it is text, and
    // the message then names that one track.
    EXPECT_EQ(failureOf<JobError>(
                  [&] { jobWith({.forcedTrackIndex = 2}).run(source, [](const JobUpdate&) {}, {}); }),
              "La pista #2 es de imagen (dvd_subtitle) y no se puede traducir sin OCR.");
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(TranslationJobTest, AnOutputContainerThatCannotHoldAStreamIsRefusedBeforeAnyWork) {
    // Both refusals share this engine, so one count at the end covers the two.
    const auto engine = std::make_shared<RecordingEngine>();
    const auto source = makeVideo({{"eng", "0"}});
    EXPECT_EQ(failureOf<Error>([&] { run(source, {.outputPath = folder / "movie.es.avi"}, engine); }),
              "Un archivo AVI no puede llevar la pista #1 (subrip). Elegí una salida MKV, que la conserva.");

    // A stand-in ffprobe describes an image track beside the English one; the source itself is
    // no video, so any extraction would fail.
    const auto probe = folder.write("ffprobe", R"(#!/bin/sh
cat <<'JSON'
{"streams":[{"index":0,"codec_type":"video","codec_name":"h264"},
 {"index":1,"codec_type":"subtitle","codec_name":"subrip","tags":{"language":"eng"}},
 {"index":2,"codec_type":"subtitle","codec_name":"hdmv_pgs_subtitle","tags":{"language":"eng"}}]}
JSON
)");
    fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);
    const TranslationJob job({Testing::tools().ffmpeg, probe}, engine, {.outputPath = folder / "out.mp4"},
                             folder / "cache");
    // Track 1 is SubRip, which can be converted for an MP4, so the refusal names track 2, whose
    // images cannot.
    EXPECT_EQ(failureOf<Error>([&] { job.run(folder.write("video.mkv", "x"), [](const JobUpdate&) {}, {}); }),
              "Un archivo MP4 no puede llevar la pista #2 (hdmv_pgs_subtitle). Elegí una salida MKV, que la "
              "conserva.");

    // Neither output nor cache folder exists and the engine was not called, so the container is
    // checked before any of the three is touched.
    EXPECT_EQ(engine->calls(), 0);
    EXPECT_FALSE(fs::exists(folder / "movie.es.avi"));
    EXPECT_FALSE(fs::exists(folder / "out.mp4"));
    EXPECT_FALSE(fs::exists(folder / "cache"));
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(TranslationJobTest, AnotherContainerGetsEveryTrackInACodecItHoldsAndWarnsOfWhatItCannotKeep) {
    const auto source = Testing::SampleVideo()
                            .track({.file = folder.write("en.srt", Testing::sampleSubRip),
                                    .language = "eng",
                                    .disposition = "hearing_impaired"})
                            .attach(folder.write("font.ttf", "not really a font"))
                            .write(folder / "fonts.mkv");
    // The sample's one-second cues read too fast once prefixed; that warning is not this test's.
    const auto result =
        run(source, {.makeDefault = true, .maxReadingSpeed = 100, .outputPath = folder / "fonts.es.mp4"});
    // The attached font is not a subtitle track, so it is not among the two counted here.
    ASSERT_EQ(result.finalTracks.size(), 2U);
    // The original track is converted as well as the new one, and its hearing-impaired flag has to
    // outlive the conversion.
    EXPECT_EQ(result.finalTracks[0].codec, "mov_text");
    EXPECT_TRUE(result.finalTracks[0].hearingImpaired);
    EXPECT_FALSE(result.finalTracks[0].isDefault);
    EXPECT_EQ(result.finalTracks[1].codec, "mov_text");
    // No title was given in the options, so the new track gets the default one.
    EXPECT_EQ(result.finalTracks[1].title, "Español (traducido)");
    EXPECT_TRUE(result.finalTracks[1].isDefault);
    // The video is stream 0 and the subtitles are stream 1, so the attachment is #2. The list is
    // compared whole, so any further warning fails too.
    EXPECT_EQ(
        result.warnings,
        std::vector<std::string>{"La pista #2 (adjunto) no cabe en un archivo MP4; la copia sale sin ella."});
}

TEST_F(TranslationJobTest, OptionsAreClampedBeforeTheTranslatorSeesThem) {
    const auto engine = std::make_shared<RecordingEngine>();
    // A batch size or a concurrency of 0 would let no text go out at all, so the run can finish
    // only if both are raised to 1. For the negative context the check is just that the run gets
    // through.
    run(makeVideo({{"eng", "0"}}), {.batchSize = 0, .concurrency = 0, .contextLines = -3, .useCache = false},
        engine);
    EXPECT_EQ(engine->calls(), 2) << "batches of one text: two texts to translate";
    EXPECT_EQ(engine->maxRunning(), 1);
    EXPECT_FALSE(fs::exists(folder / "cache")) << "no cache, no cache folder";
}

TEST_F(TranslationJobTest, TheCacheServesASecondRun) {
    const auto source = makeVideo({{"eng", "0"}});
    const auto engine = std::make_shared<RecordingEngine>();
    run(source, {}, engine);
    // Kept as a number to compare with, so that the test does not depend on how many batches the
    // first run needed.
    const int first = engine->calls();
    std::vector<JobUpdate> updates;
    run(source, {.overwrite = true}, engine, &updates);
    EXPECT_EQ(engine->calls(), first) << "everything came from the cache";
    // Searching from the back finds the last report of the stage, the one with the final counts.
    const auto last = std::find_if(updates.rbegin(), updates.rend(),
                                   [](const JobUpdate& u) { return u.stage == JobStage::translating; });
    // Two of the three came from the cache. The ellipsis is settled without the engine, so it is
    // done but not cached.
    EXPECT_EQ(last->detail, "3 de 3  ·  2 en caché");
}

TEST_F(TranslationJobTest, CancellingMidTranslationLeavesNoWorkFolder) {
    const auto source = makeVideo({{"eng", "0"}});
    const auto engine = std::make_shared<RecordingEngine>(std::chrono::seconds(30));
    // Declared before the thread that uses it. Locals are destroyed in reverse order, so the
    // thread is joined while the stop source still exists.
    std::stop_source stop;
    const TranslationJob job(Testing::tools(), engine, {.batchSize = 1}, folder / "cache");
    // Stop as the translation starts: the engine is waiting on its first batch by then or soon.
    std::jthread canceller;
    const auto onUpdate = [&](const JobUpdate& update) {
        // The stage reports more than once, and joinable keeps the later reports from starting
        // another thread.
        if (update.stage == JobStage::translating && !canceller.joinable())
            canceller = std::jthread([&] {
                // Gives the job time to get into the engine's wait, so that the stop cuts a batch
                // short and does not just prevent one from starting.
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                stop.request_stop();
            });
    };
    const auto started = std::chrono::steady_clock::now();
    // The engine throws from inside its wait, and the error has to reach the caller with its type
    // kept, so that a cancelled run can be told from a failed one.
    EXPECT_THROW(job.run(source, onUpdate, stop.get_token()), CancellationError);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20))
        << "the 30 s wait was cut short";
    EXPECT_TRUE(workFolders().empty());
    EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));
}

TEST_F(TranslationJobTest, ControlCharactersFromTheModelAreRemovedAndNamed) {
    // A NUL stops ffmpeg's SubRip reader: with it in the rebuilt file the new track would be empty.
    Testing::ScriptedServer server;
    // The NUL is built with a length because a string literal "\0" would be read as empty and add
    // nothing.
    answerBlocks(server, [](const std::string& text) { return "es\x1B[1m:" + text + std::string(1, '\0'); });
    const auto engine =
        std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "", "Local", 0.3, 10);
    const auto result = run(makeVideo({{"eng", "0"}}), {.useCache = false, .maxReadingSpeed = 100}, engine);
    // The third line is not named: the ellipsis does not go to the model and so cannot pick up
    // anything from it.
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{
                  "Se quitaron caracteres de control invisibles de las líneas [\"1\", \"2\"]."}));
    const auto check = folder / "check";
    fs::create_directories(check);
    const auto spanish =
        Subtitles::load(Testing::tools().extract(result.finalTracks[1], result.outputPath, check), "subrip");
    // The escape character is removed but the printable [1m after it stays as ordinary text. The
    // ellipsis has no prefix since it was not translated.
    EXPECT_EQ(spanish->texts(),
              (std::vector<std::string>{"es[1m:[DOOR CLOSES]", "es[1m:JOHN: Good night.", "..."}));
}

TEST_F(TranslationJobTest, ASecondJobForTheSameOutputIsRefusedBeforeAnyWork) {
    const auto source = makeVideo({{"eng", "0"}});
    // Long enough for the second and third attempts to come while the first job is still
    // translating.
    const auto slow = std::make_shared<RecordingEngine>(std::chrono::milliseconds(1500));
    // The fixture's run makes a job of its own on each thread, so the two jobs can learn of each
    // other just through the disk.
    std::jthread first([&] { run(source, {.useCache = false}, slow); });
    // The first job holds the output from before its work folder until its end.
    while (hiddenFiles(folder.path()).empty())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const auto second = std::make_shared<RecordingEngine>();
    EXPECT_EQ(failureOf<JobError>([&] { run(source, {.useCache = false}, second); }),
              "Otra traducción está escribiendo «" + (folder / "movie.es.mkv").string() + "».");
    // The engine was not called, so the second job gave way before it had anything translated.
    EXPECT_EQ(second->calls(), 0);
    // The path has an extra dot in it but is still recognised as the same output, while the
    // message repeats it as it was given.
    EXPECT_EQ(
        failureOf<JobError>([&] { run(source, {.outputPath = folder / "." / "movie.es.mkv"}, second); }),
        "Otra traducción está escribiendo «" + (folder / "." / "movie.es.mkv").string() + "».")
        << "however the name is spelled";
    // The output is complete only when the first job has ended, so the thread is joined before the
    // file is inspected.
    first.join();
    EXPECT_EQ(Testing::tools().inspect(folder / "movie.es.mkv").tracks.size(), 2U)
        << "the first one's file is whole";
    // Whatever marked the output as taken has to go with the job, or a later run would find it
    // occupied.
    EXPECT_TRUE(hiddenFiles(folder.path()).empty());
}

TEST_F(TranslationJobTest, AFullDiskFailsAndKeepsTheEarlierOutput) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "mounting a small tmpfs needs root";
    const auto small = folder / "small";
    fs::create_directories(small);
    if (::mount("tmpfs", small.c_str(), "tmpfs", 0, "size=256k") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here: "
                     << std::error_code(errno, std::generic_category()).message();
    struct Unmount {
        fs::path path;
        // A destructor unmounts on each way out, a failed assertion included, and before the
        // fixture's folder goes. MNT_DETACH takes the mount away from the tree even while
        // something still has it open.
        ~Unmount() { ::umount2(path.c_str(), MNT_DETACH); }
    } unmount{small};

    // A video far larger than the disk: random noise does not compress.
    const auto srt = folder.write("en.srt", Testing::sampleSubRip);
    // The source lies outside the small disk, so it is the writing of the output that runs out of
    // space.
    const auto source = folder / "big.mkv";
    Testing::makeWithFFmpeg({"-f", "lavfi", "-i", "nullsrc=s=320x240:r=25:d=3,geq=random(1)*255:128:128",
                             "-i", srt.string(), "-map", "0", "-map", "1", "-c:v", "mpeg4", "-q:v", "2",
                             "-c:s", "copy", "-metadata:s:s:0", "language=eng", source.string()});
    // Small enough to fit in the 256 KiB, and named as the output so that the run has something to
    // lose.
    const auto earlier = small / "big.es.mkv";
    Files::write(earlier, "an earlier translation");

    const auto message =
        failureOf<Error>([&] { run(source, {.useCache = false, .outputPath = earlier, .overwrite = true}); });
    // The message gives the name the user asked for and not that of the staged file that filled
    // the disk.
    EXPECT_EQ(message, "No queda espacio en el disco para escribir «" + earlier.string() + "».");
    // The earlier file survives because the new one is written under another name first and takes
    // its place only when complete.
    EXPECT_EQ(Files::readAll(earlier), "an earlier translation");
    EXPECT_TRUE(hiddenFiles(small).empty()) << "the staged file went with the failure";
    EXPECT_TRUE(workFolders().empty());
}

TEST_F(TranslationJobTest, ACaseFoldingFolderCannotHideTheSource) {
    const Testing::CaseFoldingFolder fat;
    if (fat.unavailable())
        GTEST_SKIP() << *fat.unavailable();
    const auto source = fat.path() / "Movie.mkv";
    // The video is made in the fixture's folder and its bytes are then written to the mounted one
    // under the mixed-case name.
    const auto before = Files::readAll(makeVideo({{"eng", "0"}}));
    Files::write(source, before); // fusefat has no copy_file_range
    // Neither spelling equals Movie.mkv as text, but in this folder both open it. Comparing names
    // would let the job write over its own source.
    for (const auto& spelling : {"MOVIE.MKV", "movie.mkv"})
        EXPECT_EQ(failureOf<JobError>(
                      [&] { run(source, {.useCache = false, .outputPath = fat.path() / spelling}); }),
                  "La salida no puede ser el mismo archivo que la entrada.")
            << spelling;
    EXPECT_EQ(Files::readAll(source), before);
    EXPECT_EQ(run(source, {.useCache = false}).finalTracks.size(), 2U) << "the default name is another file";
}

TEST_F(TranslationJobTest, AnOutputMissingAStreamIsNeverRenamedIntoPlace) {
    // ffprobe from this folder reports the staged file's audio as data, as if the muxer had
    // dropped it.
    const auto probe = folder.write(
        "ffprobe", "#!/bin/sh\nfor last; do :; done\ncase \"$last\" in\n"
                   "*/fd/*) \"" +
                       Testing::tools().ffprobe.string() +
                       "\" \"$@\" | sed 's/\"codec_type\": \"audio\"/\"codec_type\": \"data\"/' ;;\n"
                       "*) exec \"" +
                       Testing::tools().ffprobe.string() + "\" \"$@\" ;;\nesac\n");
    fs::permissions(probe, fs::perms::owner_exec, fs::perm_options::add);
    const auto srt = folder.write("en.srt", Testing::sampleSubRip);
    const auto source = folder / "sound.mkv";
    // Three inputs are mapped in order, so the source has video, then silent audio, then
    // subtitles. The audio is there to be missed.
    Testing::makeWithFFmpeg({"-f",
                             "lavfi",
                             "-i",
                             "color=black:s=32x32:r=5:d=1",
                             "-f",
                             "lavfi",
                             "-i",
                             "anullsrc=d=1",
                             "-i",
                             srt.string(),
                             "-map",
                             "0",
                             "-map",
                             "1",
                             "-map",
                             "2",
                             "-c:v",
                             "mpeg4",
                             "-c:a",
                             "flac",
                             "-c:s",
                             "copy",
                             "-metadata:s:s:0",
                             "language=eng",
                             "-shortest",
                             source.string()});
    // overwrite is set below, so the one thing that can keep this file from being replaced is the
    // check of the staged copy.
    const auto output = folder.write("sound.es.mkv", "earlier");
    const TranslationJob job({Testing::tools().ffmpeg, probe}, std::make_shared<EchoBackend>(),
                             {.useCache = false, .overwrite = true}, folder / "cache");
    // The job compares the kinds of stream it expected with those the probe reports, and names the
    // kind that is short.
    EXPECT_EQ(failureOf<JobError>([&] { job.run(source, [](const JobUpdate&) {}, {}); }),
              "El archivo escrito quedó incompleto; le faltan estas pistas: [\"audio\"].");
    EXPECT_EQ(Files::readAll(output), "earlier");
    EXPECT_TRUE(hiddenFiles(folder.path()).empty());
}

TEST_F(TranslationJobTest, ARebuildWhoseTimingChangedIsRefusedBeforeAnythingIsWritten) {
    const auto source = makeVideo({{"eng", "0"}});
    struct Row {
        std::string name;
        RetimedDocument::Retime retime;
        std::string message; // empty: the run succeeds
    };
    // The lambdas count from 0 and the messages from 1, so a change to cues[1] is reported as
    // event 2. Taking the last cue away turns 3 into 2, and the count is reported instead of a
    // time.
    const std::vector<Row> rows = {
        {"unchanged", [](std::vector<TimingSignature>&) {}, ""},
        {"a start moved", [](std::vector<TimingSignature>& cues) { cues[1].fields[1] = "00:00:01,300"; },
         "Los tiempos cambiaron en el evento 2: "},
        {"a cue lost", [](std::vector<TimingSignature>& cues) { cues.pop_back(); },
         "Cambió la cantidad de eventos: 3 -> 2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // The last argument replaces the job's own loading of a subtitle file. It still loads the
        // real file and wraps it, so everything except the timing behaves as usual.
        const TranslationJob job(Testing::tools(), std::make_shared<EchoBackend>(), {.useCache = false},
                                 folder / "cache", [&](const fs::path& file, std::string_view codec) {
                                     return std::make_unique<RetimedDocument>(Subtitles::load(file, codec),
                                                                              row.retime);
                                 });
        const auto run = [&] { job.run(source, [](const JobUpdate&) {}, {}); };
        if (row.message.empty()) {
            EXPECT_NO_THROW(run());
            EXPECT_TRUE(fs::exists(folder / "movie.es.mkv"));
            // The rows share one output name. Left in place, this file would get the later rows
            // refused for another reason and make their check for no output fail.
            fs::remove(folder / "movie.es.mkv");
            continue;
        }
        const auto error = Testing::errorOf<SubtitleError>(run);
        EXPECT_EQ(error.kind(), SubtitleError::Kind::timingChanged);
        // Just the start is compared, since the message goes on with details after it.
        EXPECT_TRUE(error.message().starts_with(row.message)) << error.message();
        EXPECT_FALSE(fs::exists(folder / "movie.es.mkv"));
        EXPECT_TRUE(workFolders().empty());
    }
}

TEST_F(TranslationJobTest, ARebuiltTrackIsTriedOnTheMuxerBeforeAnyTranslationIsPaidFor) {
    const auto source = Testing::SampleVideo()
                            .track({.file = folder.write("en.ass", Testing::sampleASS), .language = "eng"})
                            .write(folder / "styled.mkv");
    struct Row {
        std::string name;
        /// What the track's script becomes, standing for a video that carries it so.
        std::function<std::string(const std::string&)> script;
        std::string refusal; // empty: the run succeeds
    };
    const auto replaced = [](std::string text, const std::string& from, const std::string& to) {
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
        return text;
    };
    const std::vector<Row> rows = {
        {"an indented script, which ffmpeg reads once unindented",
         [&](const std::string& text) { return "  " + replaced(text, "\n", "\n  "); }, ""},
        {"events ffmpeg does not read",
         [&](const std::string& text) { return replaced(text, "Dialogue:", "dialogue:"); },
         "Estos subtítulos no se pueden traducir tal como están: los reproductores no leen ningún subtítulo del "
         "archivo que se escribiría"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Testing::ScriptedServer server;
        answerBlocks(server, [](const std::string& text) { return "es:" + text; });
        const auto engine =
            std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "", "Local", 0.3, 10);
        const TranslationJob job(Testing::tools(), engine, {.useCache = false}, folder / "cache",
                                 [&](const fs::path& file, std::string_view) {
                                     return Subtitles::parse(row.script(Subtitles::readText(file)),
                                                             SubtitleFormat::ass);
                                 });
        const auto run = [&] { return job.run(source, [](const JobUpdate&) {}, {}); };
        if (!row.refusal.empty()) {
            EXPECT_TRUE(failureOf<JobError>(run).starts_with(row.refusal)) << failureOf<JobError>(run);
            EXPECT_EQ(server.requestCount(), 0U) << "nothing was asked of the engine";
            EXPECT_FALSE(fs::exists(folder / "styled.es.mkv"));
            continue;
        }
        const auto result = run();
        ASSERT_EQ(result.finalTracks.size(), 2U);
        const auto check = folder / "check";
        fs::create_directories(check);
        const auto spanish =
            Subtitles::load(Testing::tools().extract(result.finalTracks[1], result.outputPath, check), "ass");
        EXPECT_EQ(spanish->texts(), (std::vector<std::string>{"es:⟪0⟫Hello⟪1⟫ there."}));
        fs::remove(result.outputPath);
    }
}

/// Six English lines that the job sends as three batches of two, one batch at a time.
class TranslationJobResumeTest : public TranslationJobTest {
protected:
    fs::path makeSixLineVideo() {
        // The usual sample is too short for six numbered cues, so the video is made longer here.
        return Testing::SampleVideo()
            .seconds(7)
            .track({.file = folder.write("six.srt", Testing::numberedSubRip(6)), .language = "eng"})
            .write(folder / "six.mkv");
    }

    const JobOptions options{.batchSize = 2, .concurrency = 1, .contextLines = 0};
};

TEST_F(TranslationJobResumeTest, ARunThatEndsEarlyKeepsItsFinishedBatchesAndTheNextSendsOnlyTheRest) {
    using Ending = InterruptingEngine::Ending;
    const auto source = makeSixLineVideo();
    // The first pair is written out with its type so that the list has one; the second can then be
    // plain braces.
    for (const auto& [ending, name] :
         {std::pair{Ending::fatalFailure, "failed"}, {Ending::cancel, "cancelled"}}) {
        SCOPED_TRACE(name);
        // The second run of the first ending leaves all six lines in the cache. Without this the
        // next ending would have nothing to send and would not be interrupted.
        TranslationCache::clearAll(folder / "cache");
        const auto interrupted = std::make_shared<InterruptingEngine>(2, ending);
        const TranslationJob first(Testing::tools(), interrupted, options, folder / "cache");
        // The two endings leave by different exceptions, and the cancelled one also needs the
        // token of the engine's own stop source.
        if (ending == Ending::fatalFailure)
            EXPECT_THROW(first.run(source, [](const JobUpdate&) {}, {}), TranslationError);
        else
            EXPECT_THROW(first.run(
                             source, [](const JobUpdate&) {}, interrupted->cancel.get_token()),
                         CancellationError);
        // Checked before the second run, which writes a file at this very name.
        EXPECT_FALSE(fs::exists(folder / "six.es.mkv"));

        // A new job, as after a restart of the program: only the file remembers.
        const auto recorder = std::make_shared<PromptRecorder>();
        std::vector<JobUpdate> updates;
        const auto result = run(source, options, recorder, &updates);
        const auto prompts = recorder->prompts();
        ASSERT_EQ(prompts.size(), 1U) << "only the batch that never finished is sent again";
        EXPECT_NE(prompts[0].find("Line 5."), std::string::npos) << prompts[0];
        EXPECT_NE(prompts[0].find("Line 6."), std::string::npos) << prompts[0];
        for (const char* done : {"Line 1.", "Line 2.", "Line 3.", "Line 4."})
            EXPECT_EQ(prompts[0].find(done), std::string::npos) << done;
        const auto last = std::find_if(updates.rbegin(), updates.rend(),
                                       [](const JobUpdate& u) { return u.stage == JobStage::translating; });
        // The two finished batches give the 4 cached lines, and the one sent now brings the count
        // to 6.
        EXPECT_EQ(last->detail, "6 de 6  ·  4 en caché");
        // Lines from the cache count as translated too, so the result is the same as that of a run
        // without a break.
        EXPECT_EQ(result.translatedCount, 6);
        // Otherwise the next ending would find an output at this name and be refused before it
        // reached the engine.
        fs::remove(result.outputPath);
    }
}

TEST_F(TranslationJobTest, ALinkSwappedInWhileFFmpegWritesSteersNothing) {
    // A hostile account that can write to the media folder waits for the staged write and then
    // moves the staging folder aside and puts a link to a folder of the user's at its name. The
    // stand-in ffmpeg lets it: it holds the mux until the swap is done, then runs the real one.
    const auto source = makeVideo({{"eng", "0"}});
    fs::create_directories(folder / "Documents");
    // It has the same name as the output, so a write that went through the link would land on
    // exactly this file.
    const auto victim = folder.write("Documents/movie.es.mkv", "the user's own file");
    // The script waits just when its last argument ends in /movie.es.mkv, so extraction and other
    // calls go straight to the real ffmpeg. It reports by creating the file ready, then polls for
    // swapped every 10 ms.
    const auto ffmpeg = folder.write(
        "ffmpeg", "#!/bin/sh\nfor last; do :; done\ncase \"$last\" in\n*/movie.es.mkv)\n  touch \"" +
                      (folder / "ready").string() + "\"\n  while [ ! -e \"" + (folder / "swapped").string() +
                      "\" ]; do sleep 0.01; done ;;\nesac\nexec \"" + Testing::tools().ffmpeg.string() +
                      "\" \"$@\"\n");
    fs::permissions(ffmpeg, fs::perms::owner_exec, fs::perm_options::add);
    const TranslationJob job({ffmpeg, Testing::tools().ffprobe}, std::make_shared<EchoBackend>(),
                             {.useCache = false}, folder / "cache");
    // Filled in by the thread below and read after the join, so it needs no lock. Staying empty
    // would mean that the job had not returned a result.
    std::optional<JobResult> result;
    std::jthread running([&] { result = job.run(source, [](const JobUpdate&) {}, {}); });
    // Once ready exists the job has its staging folder and ffmpeg has been started, so there is
    // something to swap.
    while (!fs::exists(folder / "ready"))
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Other hidden entries, such as a lock file, can carry the same mark. The staging place is
    // told from them by being a folder.
    fs::path staging;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        if (entry.is_directory() && entry.path().filename().string().find(".doraviva-") != std::string::npos)
            staging = entry.path();
    ASSERT_FALSE(staging.empty());
    // A folder that is renamed stays the same folder to whoever holds it open, while its old path
    // is free to mean something else. Writing by that path would now lead into Documents.
    fs::rename(staging, folder / ".aside");
    fs::create_directory_symlink(folder / "Documents", staging);
    // Created last: ffmpeg goes on as soon as it sees this file, and the link must be in place by
    // then.
    folder.write("swapped", "");
    running.join();

    ASSERT_TRUE(result);
    EXPECT_EQ(Files::readAll(victim), "the user's own file") << "the write did not follow the link";
    EXPECT_FALSE(fs::is_symlink(folder / "movie.es.mkv"));
    // The video and its two subtitle tracks are complete, so the job finished in spite of the swap
    // and did not merely keep away from the link.
    EXPECT_EQ(Testing::tools().inspect(folder / "movie.es.mkv").tracks.size(), 2U);
    EXPECT_TRUE(fs::is_symlink(staging)) << "the link is left as it was, its target too";
}

TEST_F(TranslationJobTest, ASpanishSubtitleFileBesideTheVideoCountsAsSpanish) {
    const auto source = makeVideo({{"eng", "0"}}, "Movie.mkv");
    // A forced file beside the video counts as Spanish, unlike a forced track inside it, which
    // does not stop the run.
    const auto beside = folder.write("Movie.spa.forced.srt", "hand-made");
    EXPECT_EQ(
        failureOf<JobError>([&] { run(source, {}); }),
        "Junto al video ya hay subtítulos en español: «Movie.spa.forced.srt». Activá «Traducir igual» si "
        "querés hacerlo de todos modos.");
    folder.write("Other.es.srt", "another video's");
    // The new video gets a name of its own, so forcing the run does not touch the file beside it.
    EXPECT_EQ(run(source, {.force = true}).finalTracks.size(), 2U) << "the same override as a Spanish track";
    EXPECT_EQ(Files::readAll(beside), "hand-made");
}

TEST_F(TranslationJobTest, AnExistingSidecarIsReplacedOnlyWhenAsked) {
    const auto source = makeVideo({{"eng", "0"}}, "Movie.mkv");
    const auto bought = folder.write("Movie.es.srt", "bought");
    EXPECT_EQ(failureOf<JobError>([&] { run(source, {.sidecar = true}); }),
              "Ya existe «" + bought.string() + "». No lo reemplazo sin que lo pidas.")
        << "the output's own check, not the Spanish-beside one";
    EXPECT_EQ(Files::readAll(bought), "bought");
    EXPECT_TRUE(workFolders().empty()) << "refused before any work";
    // overwrite is enough without force: when the Spanish file beside the video is the output
    // itself, just the permission to replace it matters.
    run(source, {.sidecar = true, .overwrite = true});
    EXPECT_NE(Files::readAll(bought), "bought");
}

TEST_F(TranslationJobTest, OutputsAreNoMoreReadableThanTheirSource) {
    const auto source = makeVideo({{"eng", "0"}}, "Private.mkv");
    // Set before any run, because the outputs take their permissions from what the source has at
    // that time.
    fs::permissions(source, fs::perms::owner_read | fs::perms::owner_write);
    const auto privateOnly = fs::perms::owner_read | fs::perms::owner_write;
    const auto copy = run(source, {});
    EXPECT_EQ(fs::status(copy.outputPath).permissions(), privateOnly);
    // The sidecar ends in .srt and the copy before it in .mkv, so the two runs do not collide in
    // the same folder.
    const auto sidecar = run(source, {.sidecar = true});
    EXPECT_EQ(fs::status(sidecar.outputPath).permissions(), privateOnly);
    // The cache holds the text of the subtitles and so has to be as private as the outputs. The
    // folder also has the execute bit, which its owner needs to reach the files in it.
    for (const auto& entry : fs::directory_iterator(folder / "cache")) {
        EXPECT_EQ(fs::status(entry.path()).permissions(), privateOnly) << entry.path();
        EXPECT_EQ(fs::status(folder / "cache").permissions(), fs::perms::owner_all);
    }
}

TEST_F(TranslationJobTest, WithoutAHomeFolderNothingIsCachedAndTheRunSaysSo) {
    const TranslationJob job(Testing::tools(), std::make_shared<EchoBackend>(), {}, fs::path());
    const auto result = job.run(makeVideo({{"eng", "0"}}), [](const JobUpdate&) {}, {});
    // Just the first warning is checked, since others about the text may follow it.
    EXPECT_EQ(result.warnings.front(),
              "No encontré tu carpeta personal, así que esta vez no se guardó la caché de "
              "traducciones: si el trabajo se corta, no se retoma.");
    // A file name joined to an empty path is a relative one, so a cache written all the same would
    // turn up in the current folder.
    EXPECT_FALSE(fs::exists(fs::current_path() / "movie.json")) << "nothing relative to wherever we run";
}

TEST_F(TranslationJobTest, ConcurrencyIsCappedWhateverIsAsked) {
    std::string many;
    // 24 cues of 10 ms each, in order and without overlap: i = 10 starts at 00:00:01,400 and i =
    // 23 at 00:00:02,790. The milliseconds run from 100 to 800, so they have three digits without
    // padding.
    for (int i = 0; i < 24; ++i)
        many += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i / 10) + "," +
                std::to_string(100 + i * 30) + " --> 00:00:0" + std::to_string(i / 10) + "," +
                std::to_string(110 + i * 30) + "\nLine " + std::to_string(i) + "\n\n";
    // The delay keeps calls in send long enough to overlap. Without it the maximum would stay low
    // even if no limit were applied.
    const auto engine = std::make_shared<RecordingEngine>(std::chrono::milliseconds(100));
    run(makeVideo({{"eng", "0"}}, "movie.mkv", many),
        {.batchSize = 1, .concurrency = 100000, .useCache = false}, engine);
    // One call for each line, so the cap slows the work down but drops none of it.
    EXPECT_EQ(engine->calls(), 24);
    EXPECT_LE(engine->maxRunning(), JobOptions::maxConcurrency);
}

// NOLINTBEGIN(misc-misleading-bidirectional): the controls are what this test is about
TEST_F(TranslationJobTest, BidirectionalControlsFromTheModelGoUnlessTheSourceHasThem) {
    // U+202E turns what follows around on screen; U+2066 opens an isolate.
    Testing::ScriptedServer server;
    // Text that already has U+202E goes back as it is, and other text gets one in front and U+2066
    // behind. The literal is split before es: because a hex escape takes in any hex digit after
    // it, and e is one.
    answerBlocks(server, [](const std::string& text) {
        return text.find("\xE2\x80\xAE") != std::string::npos ? text
                                                              : "\xE2\x80\xAE"
                                                                "es:" +
                                                                    text + "\xE2\x81\xA6";
    });
    const auto engine =
        std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "", "Local", 0.3, 10);
    // The first cue has no such character and the second has its own. Its literal is split before
    // dlrow for the same reason, as d is a hex digit too.
    const auto source = makeVideo({{"eng", "0"}}, "movie.mkv",
                                  "1\n00:00:00,500 --> 00:00:01,000\nHello\n\n"
                                  "2\n00:00:01,200 --> 00:00:01,800\n\xE2\x80\xAE"
                                  "dlrow\n");
    const auto result = run(source, {.useCache = false}, engine);
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"Se quitaron caracteres de control invisibles de la línea 1."}));
    const auto check = folder / "check";
    fs::create_directories(check);
    const auto spanish =
        Subtitles::load(Testing::tools().extract(result.finalTracks[1], result.outputPath, check), "subrip");
    // The first line has lost both added characters and kept the visible es: between them, while
    // the second comes through byte for byte.
    EXPECT_EQ(spanish->texts(), (std::vector<std::string>{"es:Hello", "\xE2\x80\xAE"
                                                                      "dlrow"}));
}
// NOLINTEND(misc-misleading-bidirectional)

} // namespace
} // namespace TalvoKit
