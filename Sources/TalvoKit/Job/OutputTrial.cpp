/*
 * Writes the untranslated document to a scratch file, then rereads it and reads its cues as a
 * player would, handing both to the proof. A refusal may lead to one more round after the script
 * is changed in place, so the caller's document can come back altered.
 */
#include "TalvoKit/Job/OutputTrial.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/PlayerReading.h"
#include "TalvoKit/Subtitles/Subtitles.h"

#include <functional>
#include <future>
#include <optional>

namespace TalvoKit::OutputTrial {
namespace fs = std::filesystem;
namespace {

/// Runs `attempt` on `untranslated` and, when it refuses an ASS script that has indented lines,
/// once more on the script unindented. The first refusal stands when both fail.
void triedUnindentedToo(SubtitleDocument& untranslated, const std::function<void()>& attempt) {
    try {
        attempt();
    } catch (const JobError& refusal) {
        // The order matters: the script is changed only for this kind of refusal, and when nothing
        // changed a second attempt would write the same file.
        if (refusal.kind() != JobError::Kind::unplayableSource || !unindentScript(untranslated))
            throw;
        try {
            attempt();
        } catch (const JobError&) {
            // A bare `throw` here would pass on the second refusal instead.
            throw refusal;
        }
    }
}

} // namespace

void ofFile(SubtitleDocument& untranslated, std::string_view lineEnding,
            std::optional<std::vector<CueTime>> source, WrittenTrackProof& proof, const fs::path& folder,
            const std::stop_token& stop) {
    // Settled once outside the lambda, since `source` is moved from and both attempts need the
    // same reference.
    const std::vector<CueTime> shown = source ? std::move(*source) : WrittenTrackProof::timesOf(untranslated);
    triedUnindentedToo(untranslated, [&] {
        const fs::path written = folder / ("trial" + untranslated.fileExtension());
        Subtitles::write(untranslated, lineEnding, written);
        // A player reads the trial while we do.
        auto read = std::async(std::launch::async,
                               [&] { return PlayerReading::cuesOf(written, untranslated.kind(), stop); });
        proof.trialReread(written);
        // If `trialReread` throws first, the future's destructor still waits for the reader, which
        // uses `written` by reference.
        proof.trialCues(shown, read.get().value_or(std::vector<CueTime>()));
    });
}

bool unindentScript(SubtitleDocument& document) {
    auto* script = dynamic_cast<AssDocument*>(&document);
    if (script == nullptr)
        return false;
    bool changed = false;
    for (auto& line : script->lines) {
        const size_t start = line.find_first_not_of(" \t");
        // "  Title: x" gives 2 and loses two characters; blank lines give `npos` and stay.
        if (start != 0 && start != std::string::npos) {
            line.erase(0, start);
            changed = true;
        }
    }
    return changed;
}

} // namespace TalvoKit::OutputTrial
