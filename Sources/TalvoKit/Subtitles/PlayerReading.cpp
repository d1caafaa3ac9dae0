#include "TalvoKit/Subtitles/PlayerReading.h"

#include "TalvoKit/Media/SubtitlePackets.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/CueRuns.h"
#include "TalvoKit/Subtitles/SrtDocument.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace TalvoKit::PlayerReading {
namespace {

/// Runs of a quarter of a megabyte, the demuxer's copy of each a few times that.
constexpr std::size_t runSize = 1 << 18;
/// How many runs may wait their turn; as many are read at once as there are cores, up to four.
constexpr std::size_t waiting = 4;
std::size_t readers() {
    return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, 4);
}

/// The runs of one file, cut on the calling thread and read by the readers as they come.
class Runs {
public:
    Runs(SubtitleFormat format, std::stop_token stop)
        : demuxer_(format == SubtitleFormat::ass ? "ass" : "srt"), stop_(std::move(stop)) {}

    /// Hands a run over to the readers, once one of them has room for it.
    void add(std::string_view run) {
        std::unique_lock lock(mutex_);
        room_.wait(lock, stop_, [&] { return pending_.size() < waiting || unreadable_; });
        if (unreadable_ || stop_.stop_requested())
            return;
        pending_.emplace_back(read_.size(), std::string(run));
        read_.emplace_back();
        ready_.notify_one();
    }

    /// No run comes after those handed over.
    void finish() {
        const std::lock_guard lock(mutex_);
        finished_ = true;
        ready_.notify_all();
    }

    /// A reader's loop: the next run waiting, until there is none and none will come.
    void readAll() {
        while (auto run = next()) {
            std::optional<std::vector<CueTime>> cues;
            try {
                cues = SubtitlePackets::readText(run->second, demuxer_, stop_);
            } catch (const CancellationError&) {
            } catch (const Error&) {
            }
            const std::lock_guard lock(mutex_);
            // Every run holds cues: one the demuxer reads nothing of, it cannot read.
            if (!cues || cues->empty())
                unreadable_ = true;
            else
                read_[run->first] = std::move(*cues);
            room_.notify_all();
        }
    }

    /// The cues of every run in order, once every reader is done; none when one was unreadable.
    std::optional<std::vector<CueTime>> cues() {
        if (stop_.stop_requested())
            throw CancellationError();
        if (unreadable_)
            return std::nullopt;
        std::vector<CueTime> all;
        for (auto& run : read_)
            all.insert(all.end(), run.begin(), run.end());
        return all;
    }

private:
    std::optional<std::pair<std::size_t, std::string>> next() {
        std::unique_lock lock(mutex_);
        ready_.wait(lock, stop_, [&] { return !pending_.empty() || finished_ || unreadable_; });
        if (pending_.empty() || unreadable_ || stop_.stop_requested())
            return std::nullopt;
        auto run = std::move(pending_.front());
        pending_.pop_front();
        room_.notify_all();
        return run;
    }

    const char* demuxer_;
    std::stop_token stop_;
    std::mutex mutex_;
    std::condition_variable_any ready_;
    std::condition_variable_any room_;
    std::deque<std::pair<std::size_t, std::string>> pending_;
    std::vector<std::vector<CueTime>> read_;
    bool finished_ = false;
    bool unreadable_ = false;
};

} // namespace

std::optional<std::vector<CueTime>> cuesOf(const std::filesystem::path& path, SubtitleFormat format,
                                           const std::stop_token& stop) {
    Runs runs(format, stop);
    {
        std::vector<std::jthread> reading;
        for (std::size_t k = 0; k < readers(); ++k)
            reading.emplace_back([&] { runs.readAll(); });
        // The readers end once the last run is read, or at once when the cutting fails.
        struct Finish {
            Runs& runs;
            ~Finish() { runs.finish(); }
        } finishing{runs};
        CueRuns cutting(format == SubtitleFormat::ass ? AssDocument::cueRunRule() : SrtDocument::cueRunRule(),
                        runSize, [&](std::string_view run) { runs.add(run); });
        Files::read(path, [&](std::string_view piece) { cutting.add(piece); });
        cutting.finish();
    }
    return runs.cues();
}

} // namespace TalvoKit::PlayerReading
