/*
 * Proves that a written subtitle file or video track keeps the timing of a reference document. The
 * constructor hashes each cue's timing signature and, when ffprobe is set, writes the reference
 * into the proof folder and starts ffprobe on it in the background. Comparisons against the hashes
 * are exact and need no ffprobe; comparisons of start and end times wait for that background
 * result and allow a tolerance chosen by the caller. Both checks write ffprobe's list to the same
 * file name in the proof folder, so they must not overlap on one object.
 */
#include "TalvoKit/Job/WrittenTrackProof.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"

#include <cstdio>
#include <functional>
#include <future>
#include <optional>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

/// A time as SubRip or ASS writes it, in microseconds; none for any other field.
std::optional<int64_t> writtenTime(std::string_view field) {
    static const Regex time(R"((-?)(\d{1,3}):(\d{2}):(\d{2})[,.](\d{1,6}))");
    const auto match = time.wholeMatch(field);
    if (!match)
        return std::nullopt;
    std::string fraction(match->text(5));
    // Pads on the right, so the digits count microseconds: "5", "50" and "500" all become
    // "500000". The pattern allows at most six digits, so nothing is cut off.
    fraction.resize(6, '0');
    // "0:01:02.50" gives ((0 * 60 + 1) * 60 + 2) * 1'000'000 + 500'000 = 62'500'000.
    const int64_t value =
        ((std::stoll(std::string(match->text(2))) * 60 + std::stoll(std::string(match->text(3)))) * 60 +
         std::stoll(std::string(match->text(4)))) *
            1'000'000 +
        std::stoll(fraction);
    return match->text(1).empty() ? value : -value;
}

std::string seconds(int64_t microseconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3f", static_cast<double>(microseconds) / 1e6);
    return text.data();
}

// The message promises that nothing was replaced, so the proof has to run before the output takes
// its final place.
[[noreturn]] void fail(const std::string& detail) {
    throw JobError::incompleteOutput("El archivo escrito no pasó la prueba de tiempos: " + detail +
                                     ". No se reemplazó nada.");
}

/// One signature's hash, the fingerprint of one cue.
uint64_t hashOf(const TimingSignature& signature) {
    // Starting from the field count and multiplying before each XOR makes the number and order of
    // fields matter. `std::hash` is only stable within one run of the program, so these values
    // must not be stored.
    uint64_t hash = signature.fields.size();
    for (const auto& field : signature.fields)
        hash = (hash * 1099511628211ULL) ^ std::hash<std::string>{}(field);
    return hash;
}

/// One hash per cue or event of a document, in order.
std::vector<uint64_t> fingerprintOf(const SubtitleDocument& document) {
    std::vector<uint64_t> hashes;
    document.visitTimingSignature(
        [&](const TimingSignature& signature) { hashes.push_back(hashOf(signature)); });
    return hashes;
}

/// How finely a format writes times: SubRip in milliseconds, ASS in centiseconds.
int64_t quantumOf(SubtitleFormat kind) {
    return kind == SubtitleFormat::ass ? 10'000 : 1'000;
}

} // namespace

WrittenTrackProof::WrittenTrackProof(FFmpeg ffmpeg, const SubtitleDocument& reference, const fs::path& folder,
                                     const std::stop_token& stop)
    : ffmpeg_(std::move(ffmpeg)), fingerprint_(fingerprintOf(reference)), kind_(reference.kind()),
      folder_(folder / "proof"), referenceFile_(folder_ / ("reference" + reference.fileExtension())) {
    fs::create_directories(folder_);
    if (ffmpeg_.ffprobe.empty())
        return;
    Subtitles::write(reference.render(), referenceFile_);
    // The task uses `this`, so the object must stay where it is. `referencePackets_` is declared
    // last and so destroyed first: its wait ends the task while the paths it reads still exist.
    referencePackets_ =
        std::async(std::launch::async, [this, stop] {
            return ffmpeg_.cueTimes(referenceFile_, folder_ / "reference-packets.csv", 0, "", stop);
        }).share();
}

bool WrittenTrackProof::keepsTimingOf(const SubtitleDocument& document) const {
    std::size_t k = 0;
    bool same = true;
    document.visitTimingSignature([&](const TimingSignature& signature) {
        // The bound is tested before indexing, and `k` keeps counting past a mismatch. A document
        // with 2 cues against 3 hashes leaves `same` true but fails the final count.
        same = same && k < fingerprint_.size() && hashOf(signature) == fingerprint_[k];
        ++k;
    });
    return same && k == fingerprint_.size();
}

std::vector<CueTime> WrittenTrackProof::timesOf(const SubtitleDocument& document) {
    std::vector<CueTime> times;
    document.visitTimingSignature([&](const TimingSignature& signature) {
        // The first two fields that are times are the start and the end, in both formats.
        std::vector<int64_t> found;
        for (const auto& field : signature.fields)
            if (const auto time = writtenTime(field); time && found.size() < 2)
                found.push_back(*time);
        // A signature with fewer than two times adds no entry, which shortens the list `compare`
        // counts.
        if (found.size() == 2)
            times.push_back({found[0], found[1]});
    });
    return times;
}

void WrittenTrackProof::compare(const std::vector<CueTime>& expected, const std::vector<CueTime>& written,
                                int64_t quantum, const std::string& reader) {
    // Equal sizes are settled first, because the loop below indexes both lists with the same `k`.
    if (written.size() != expected.size())
        fail(reader + " lee " + std::to_string(written.size()) + " subtítulos en vez de " +
             std::to_string(expected.size()));
    // The limit is inclusive: with a quantum of 10'000, a start of 1'510'000 passes against
    // 1'500'000 and 1'510'001 fails.
    for (std::size_t k = 0; k < expected.size(); ++k)
        if (std::abs(written[k].start - expected[k].start) > quantum ||
            std::abs(written[k].end - expected[k].end) > quantum)
            fail(reader + " muestra el subtítulo " + std::to_string(k + 1) + " de " +
                 seconds(written[k].start) + " a " + seconds(written[k].end) + " s en vez de " +
                 seconds(expected[k].start) + " a " + seconds(expected[k].end) + " s");
}

std::vector<CueTime> WrittenTrackProof::referenceTimes() const {
    // Rethrows whatever the background task threw, on every call. It needs the future the
    // constructor sets only when ffprobe is present.
    return referencePackets_.get();
}

void WrittenTrackProof::checkFile(const fs::path& written, const std::stop_token& stop) const {
    // ffprobe reads the written file while we do.
    std::future<std::vector<CueTime>> read;
    // If a check below throws, the destructor of `read` waits for ffprobe, so the references
    // captured here stay valid.
    if (!ffmpeg_.ffprobe.empty())
        read = std::async(std::launch::async, [&] {
            return ffmpeg_.cueTimes(written, folder_ / "written-packets.csv", 0, "", stop);
        });
    // Reread a run of cues at a time: the file is never whole in memory, text or document.
    std::size_t reread = 0;
    try {
        Subtitles::visitTimingSignatures(written, kind_, [&](const TimingSignature& signature) {
            // Surplus cues skip the hash test and are only counted; the total after the loop
            // reports them.
            if (reread < fingerprint_.size() && hashOf(signature) != fingerprint_[reread])
                fail("al releerlo, el subtítulo " + std::to_string(reread + 1) +
                     " no tiene los tiempos del original");
            ++reread;
        });
    } catch (const SubtitleError&) {
        // Our own writing that our own reader refuses. The parser's line number would count from
        // the run it was reading: the last cue read before it is named instead.
        fail("al releerlo no se pudo leer más allá del subtítulo " + std::to_string(reread));
    }
    if (reread != fingerprint_.size())
        fail("al releerlo tiene " + std::to_string(reread) + " subtítulos en vez de " +
             std::to_string(fingerprint_.size()));
    // Zero tolerance, since ffprobe reads two files of the same subtitle format.
    if (read.valid())
        compare(referenceTimes(), read.get(), 0, "ffprobe");
}

void WrittenTrackProof::checkTrack(const fs::path& video, const std::string& codec, std::size_t stream,
                                   const std::stop_token& stop) const {
    // ffprobe reads the video while the track is extracted from it. The codec is passed on so that
    // empty mov_text samples are not counted as cues.
    auto packets = std::async(std::launch::async, [&] {
        return ffmpeg_.cueTimes(video, folder_ / "written-packets.csv", stream, codec, stop);
    });
    const fs::path extracted = ffmpeg_.extractSubtitleStream(stream, codec, video, folder_, stop);
    const auto reread = timesOf(*Subtitles::load(extracted, codec));
    const auto reference = referenceTimes();
    // A container may keep times in its own units, so both readings may differ from the reference
    // by one step of its format.
    compare(reference, packets.get(), quantumOf(kind_), "ffprobe");
    compare(reference, reread, quantumOf(kind_), "la relectura de la pista");
}

} // namespace TalvoKit
