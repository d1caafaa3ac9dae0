#include "TalvoKit/Job/WrittenTrackProof.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

/// A time as SubRip or ASS writes it, in microseconds, read as ffmpeg reads it: the digits after
/// the seconds count `unit`s (milliseconds in SubRip, centiseconds in ASS), however many there
/// are. None for any other field.
std::optional<int64_t> writtenTime(std::string_view field, int64_t unit) {
    static const Regex time(R"((-?)(\d{1,9}):(\d{1,2}):(\d{1,2})(?:[,.:](\d{1,4}))?)");
    const auto match = time.wholeMatch(field);
    if (!match)
        return std::nullopt;
    const auto number = [](std::string_view digits) {
        return digits.empty() ? 0 : std::stoll(std::string(digits));
    };
    const int64_t value =
        ((number(match->text(2)) * 60 + number(match->text(3))) * 60 + number(match->text(4))) * 1'000'000 +
        number(match->text(5)) * unit;
    return match->text(1).empty() ? value : -value;
}

std::string seconds(int64_t microseconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%.3f", static_cast<double>(microseconds) / 1e6);
    return text.data();
}

std::string shown(const CueTime& cue) {
    return "el subtítulo de " + seconds(cue.start) + " a " + seconds(cue.end) + " s";
}

uint64_t mixed(uint64_t hash, std::string_view field) {
    return (hash * 1099511628211ULL) ^ std::hash<std::string_view>{}(field);
}

/// One signature's hash, the timing fingerprint of one cue.
uint64_t hashOf(const TimingSignature& signature) {
    uint64_t hash = signature.fields.size();
    for (const auto& field : signature.fields)
        hash = mixed(hash, field);
    return hash;
}

/// How finely a format writes times: SubRip in milliseconds, ASS in centiseconds.
int64_t quantumOf(SubtitleFormat kind) {
    return kind == SubtitleFormat::ass ? 10'000 : 1'000;
}

std::string shownAgain(const CueTime& cue) {
    return "el de " + seconds(cue.start) + " a " + seconds(cue.end) + " s";
}

bool sameWithin(const CueTime& a, const CueTime& b, int64_t quantum) {
    return std::abs(a.start - b.start) <= quantum && std::abs(a.end - b.end) <= quantum;
}

bool earlier(const CueTime& a, const CueTime& b) {
    return a.start != b.start ? a.start < b.start : a.end < b.end;
}

/// How many distinct times the cues show, and a digest of them in time order: what a player
/// shows of them, in a few bytes.
std::pair<std::size_t, uint64_t> digestOf(std::vector<CueTime> cues) {
    std::sort(cues.begin(), cues.end(), earlier);
    cues.erase(std::unique(cues.begin(), cues.end()), cues.end());
    uint64_t digest = cues.size();
    for (const CueTime& cue : cues)
        digest = (((digest * 1099511628211ULL) ^ static_cast<uint64_t>(cue.start)) * 1099511628211ULL) ^
                 static_cast<uint64_t>(cue.end);
    return {cues.size(), digest};
}

} // namespace

WrittenTrackProof::WrittenTrackProof(const SubtitleDocument& untranslated, bool stripped)
    : untranslated_(fingerprintOf(untranslated)), kind_(untranslated.kind()), stripped_(stripped) {
    untranslated.visitTimingSignature(
        [&](const TimingSignature& signature) { timing_.push_back(hashOf(signature)); });
}

bool WrittenTrackProof::keepsTimingOf(const SubtitleDocument& document) const {
    std::size_t k = 0;
    bool same = true;
    document.visitTimingSignature([&](const TimingSignature& signature) {
        same = same && k < timing_.size() && hashOf(signature) == timing_[k];
        ++k;
    });
    return same && k == timing_.size();
}

WrittenTrackProof::Fingerprint WrittenTrackProof::fingerprintOf(const SubtitleDocument& document) {
    Fingerprint hashes;
    document.visitCues([&](const TimingSignature& signature, std::string_view text) {
        hashes.push_back(mixed(hashOf(signature), text));
    });
    return hashes;
}

std::vector<CueTime> WrittenTrackProof::timesOf(const SubtitleDocument& document) {
    std::vector<CueTime> times;
    document.visitTimingSignature([&](const TimingSignature& signature) {
        if (!signature.fields.empty() && Text::lowercased(signature.fields.front()) == "comment")
            return;
        // The first two fields that are times are the start and the end, in both formats.
        std::vector<int64_t> found;
        for (const auto& field : signature.fields)
            if (const auto time = writtenTime(field, quantumOf(document.kind())); time && found.size() < 2)
                found.push_back(*time);
        if (found.size() == 2)
            times.push_back({found[0], found[1]});
    });
    return times;
}

void WrittenTrackProof::refuse(const std::string& detail) {
    throw JobError::unplayableSource(detail);
}

void WrittenTrackProof::fail(const std::string& detail) {
    throw JobError::incompleteOutput("El archivo escrito no pasó la prueba de tiempos: " + detail +
                                     ". No se reemplazó nada.");
}

std::optional<std::string> WrittenTrackProof::rereadMismatch(const fs::path& written,
                                                             const Fingerprint& expected) const {
    // Reread a run of cues at a time: the file is never whole in memory, text or document.
    std::size_t reread = 0;
    std::optional<std::string> found;
    try {
        Subtitles::visitCues(written, kind_, [&](const TimingSignature& signature, std::string_view text) {
            if (!found && reread < expected.size() && mixed(hashOf(signature), text) != expected[reread])
                found = "al releerlo, el subtítulo " + std::to_string(reread + 1) +
                        " no es el que se escribió (sus tiempos o su texto cambiaron)";
            ++reread;
        });
    } catch (const SubtitleError&) {
        // The parser's line number would count from the run it was reading: the last cue read
        // before it is named instead.
        return "al releerlo no se pudo leer más allá del subtítulo " + std::to_string(reread);
    }
    if (!found && reread != expected.size())
        found = "al releerlo tiene " + std::to_string(reread) + " subtítulos en vez de " +
                std::to_string(expected.size());
    return found;
}

void WrittenTrackProof::trialReread(const fs::path& written) const {
    if (const auto why = rereadMismatch(written, untranslated_))
        refuse(*why);
}

void WrittenTrackProof::checkReread(const fs::path& written, const Fingerprint& expected) const {
    if (const auto why = rereadMismatch(written, expected))
        fail(*why);
}

void WrittenTrackProof::trialCues(const std::vector<CueTime>& source, const std::vector<CueTime>& written) {
    if (written.empty() && !untranslated_.empty())
        refuse("los reproductores no leen ningún subtítulo del archivo que se escribiría");
    if (const auto why = mismatch(source, written, stripped_, quantumOf(kind_)))
        refuse(*why);
    const auto [count, digest] = digestOf(written);
    trialCount_ = count;
    trialDigest_ = digest;
}

void WrittenTrackProof::endTrial() {
    Fingerprint().swap(untranslated_);
}

void WrittenTrackProof::checkCues(const std::vector<CueTime>& source,
                                  const std::vector<CueTime>& written) const {
    if (const std::size_t count = digestOf(written).first; trialCount_ && count != *trialCount_)
        fail("los reproductores leen " + std::to_string(count) + " subtítulos en vez de " +
             std::to_string(*trialCount_));
    if (const auto why = mismatch(source, written, stripped_, quantumOf(kind_)))
        fail(*why);
}

void WrittenTrackProof::checkCuesAsInTrial(
    const std::vector<CueTime>& written,
    const std::function<std::optional<std::vector<CueTime>>()>& source) const {
    const auto [count, digest] = digestOf(written);
    if (count == trialCount_ && digest == trialDigest_)
        return;
    if (const auto shown = source())
        if (const auto why = mismatch(*shown, written, stripped_, quantumOf(kind_)))
            fail(*why);
    if (trialCount_ && count != *trialCount_)
        fail("los reproductores leen " + std::to_string(count) + " subtítulos en vez de " +
             std::to_string(*trialCount_));
    fail("los reproductores leen los subtítulos en otros tiempos que los del original");
}

std::optional<std::string> WrittenTrackProof::mismatch(std::vector<CueTime> source,
                                                       std::vector<CueTime> written, bool subset,
                                                       int64_t quantum) {
    // Players show cues by time, whatever order a file stores them in (typeset scripts group
    // their signs by style).
    std::sort(source.begin(), source.end(), earlier);
    std::sort(written.begin(), written.end(), earlier);
    // A source cue the written side may lack: any, once SDH was stripped; else one that repeats
    // the times of the one before it.
    const auto mayLack = [&](std::size_t k) {
        return subset || (k > 0 && sameWithin(source[k], source[k - 1], 0));
    };
    std::size_t s = 0;
    for (std::size_t w = 0; w < written.size(); ++w) {
        const CueTime& cue = written[w];
        const bool repeat = w > 0 && sameWithin(cue, written[w - 1], 0);
        if (repeat && (s == source.size() || !sameWithin(source[s], cue, quantum)))
            continue;
        while (s < source.size() && !sameWithin(source[s], cue, quantum) && mayLack(s) &&
               earlier(source[s], cue))
            ++s;
        if (s == source.size() || (subset && !sameWithin(source[s], cue, quantum)))
            return "los reproductores leen " + shown(cue) + ", que el original no tiene";
        if (!sameWithin(source[s], cue, quantum))
            return "los reproductores leen " + shown(cue) + " donde el original tiene " +
                   shownAgain(source[s]);
        ++s;
    }
    for (; s < source.size(); ++s)
        if (!mayLack(s))
            return "a los reproductores les falta " + shown(source[s]) + " del original";
    return std::nullopt;
}

} // namespace TalvoKit
