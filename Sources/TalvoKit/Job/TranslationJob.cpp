#include "TalvoKit/Job/TranslationJob.h"

#include "TalvoKit/Job/CueFitting.h"
#include "TalvoKit/Job/GuidePreparation.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/OutputTrial.h"
#include "TalvoKit/Job/SubtitleFileName.h"
#include "TalvoKit/Job/TimeLeftEstimate.h"
#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Media/SubtitlePackets.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/FileFailure.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/OutputLock.h"
#include "TalvoKit/Platform/SameFile.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/ShellError.h"
#include "TalvoKit/Platform/StagedOutput.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/CueTextHygiene.h"
#include "TalvoKit/Subtitles/PlayerReading.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/StripSDH.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/Condenser.h"
#include "TalvoKit/Translate/GlossaryCheck.h"
#include "TalvoKit/Translate/TranslationCache.h"
#include "TalvoKit/Translate/Translator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <future>
#include <istream>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <unistd.h>
#include <utility>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

using Clock = std::chrono::steady_clock;

void report(const TranslationJob::UpdateHandler& onUpdate, JobStage stage, std::string detail,
            std::optional<double> progress = std::nullopt) {
    onUpdate(JobUpdate{stage, std::move(detail), progress});
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

/// Picks the track to translate, or refuses with the reason.
SubtitleTrack chooseTrack(const MediaInfo& info, const JobOptions& options) {
    if (options.forcedTrackIndex) {
        const auto forced = std::find_if(info.tracks.begin(), info.tracks.end(), [&](const SubtitleTrack& t) {
            return t.index == *options.forcedTrackIndex;
        });
        if (forced != info.tracks.end()) {
            if (forced->isBitmap())
                throw JobError::bitmapOnly("La pista #" + std::to_string(forced->index) + " es de imagen (" +
                                           forced->codec + ") y no se puede traducir sin OCR.");
            return *forced;
        }
    }
    const std::string language = Languages::normalize(options.sourceLanguage);
    if (auto picked = info.pickSource(language))
        return *picked;
    std::set<std::string> imageCodecs;
    for (const auto& track : info.tracks)
        if (track.isBitmap())
            imageCodecs.insert(track.codec);
    if (!imageCodecs.empty())
        throw JobError::bitmapOnly(
            "No hay subtítulos de texto para traducir. Las pistas disponibles son de imagen (" +
            Text::joined({imageCodecs.begin(), imageCodecs.end()}, ", ") + ") y harían falta OCR.");
    throw JobError::noSourceTrack("No encontré ninguna pista de subtítulos en " +
                                  Languages::displayName(language) + ". Elegí una pista a mano en la lista.");
}

/// The output must not be the source (by name, by link or by a case-folding file system), and
/// its folder must exist and take files before any work is paid for: otherwise the write at the
/// very end would fail after the whole translation.
void requireUsableOutput(const fs::path& output, const fs::path& source, bool overwrite) {
    if (SameFile::wouldReplace(output, source))
        throw JobError::sameInputOutput();
    std::error_code missing;
    const fs::file_status existing = fs::symlink_status(output, missing);
    if (fs::exists(existing) && !fs::is_directory(existing) && !overwrite)
        throw JobError::outputExists(output);
    const fs::path folder = fs::absolute(output).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw Error("La carpeta de salida no existe: «" + folder.string() + "».");
    if (::access(folder.c_str(), W_OK) != 0)
        throw Error("No puedo escribir en la carpeta de salida «" + folder.string() + "».");
    if (fs::is_directory(fs::symlink_status(output, error)))
        throw Error("La salida «" + output.string() + "» es una carpeta.");
}

/// Which texts repeat the one before them, times and text. ffmpeg reads such a SubRip cue as
/// one with the one before it (an ASS script's events stay apart), so both must come out as one
/// translation, or the copy would show two cues where the source shows one.
std::vector<bool> repeatsOfPrevious(const SubtitleDocument& document, const std::vector<std::string>& texts) {
    std::vector<bool> repeats(texts.size());
    const auto* subRip = dynamic_cast<const SrtDocument*>(&document);
    if (subRip == nullptr)
        return repeats;
    const auto& cues = subRip->cues;
    for (std::size_t i = 1; i < texts.size() && i < cues.size(); ++i)
        repeats[i] =
            texts[i] == texts[i - 1] && cues[i].start == cues[i - 1].start && cues[i].end == cues[i - 1].end;
    return repeats;
}

/// The lines the translation left in the source language, counted and numbered from 1.
void noteUntranslated(const Translator::Result& translated, JobResult& result) {
    result.failedLines = translated.progress.failed;
    result.echoedLines = translated.progress.echoed;
    for (const std::size_t position : translated.untranslated)
        result.failedLineNumbers.push_back(static_cast<int>(position) + 1);
    for (const std::size_t position : translated.echoed)
        result.echoedLineNumbers.push_back(static_cast<int>(position) + 1);
}

/// Gives each repeated cue the translation of the one it repeats.
void shareRepeatedTranslations(const std::vector<bool>& repeats, std::vector<std::string>& translations) {
    for (std::size_t i = 1; i < translations.size() && i < repeats.size(); ++i)
        if (repeats[i])
            translations[i] = translations[i - 1];
}

/// Takes out of the translations the control characters that ffmpeg's subtitle readers stop at
/// (a NUL cuts a SubRip file short there) and that nobody sees on screen, and the bidirectional
/// controls that turn a line's text around on screen, unless its source line has them too
/// (`sourceHasBidi`); the warning names the lines, numbered from 1 like the translator's.
std::optional<std::string> removeControlCharacters(std::vector<std::string>& texts,
                                                   const std::vector<bool>& sourceHasBidi) {
    std::vector<std::string> lines;
    const auto isControl = [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n';
    };
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // Hardly any translation holds one: the others are not copied. Every bidirectional
        // control starts with the byte 0xE2 in UTF-8.
        if (std::none_of(texts[i].begin(), texts[i].end(), isControl) &&
            texts[i].find('\xE2') == std::string::npos)
            continue;
        std::string kept = Text::withoutControlCharacters(texts[i]);
        if (i >= sourceHasBidi.size() || !sourceHasBidi[i])
            kept = Text::withoutBidiControls(kept);
        if (kept.size() == texts[i].size())
            continue;
        texts[i] = std::move(kept);
        lines.push_back(std::to_string(i + 1));
    }
    if (lines.empty())
        return std::nullopt;
    if (lines.size() == 1)
        return "Se quitaron caracteres de control invisibles de la línea " + lines.front() + ".";
    return "Se quitaron caracteres de control invisibles de las líneas " + Text::bracketList(lines) + ".";
}

/// Takes out of the translations the lines a player would not show with the rest of their cue
/// (`CueTextHygiene`), which a model's answer may hold; the warning names the lines.
std::optional<std::string> removeLinesPlayersLose(std::vector<std::string>& texts, SubtitleFormat format) {
    std::vector<std::string> lines;
    for (const std::size_t position : CueTextHygiene::clean(texts, format))
        lines.push_back(std::to_string(position + 1));
    if (lines.empty())
        return std::nullopt;
    const std::string what =
        " líneas en blanco o tiempos que un reproductor habría tomado por otro subtítulo.";
    if (lines.size() == 1)
        return "Se quitaron de la línea " + lines.front() + what;
    return "Se quitaron de las líneas " + Text::bracketList(lines) + what;
}

std::string streamKindLabel(const std::string& kind) {
    static const std::map<std::string, std::string> labels = {{"video", "video"},
                                                              {"audio", "audio"},
                                                              {"subtitle", "subtítulos"},
                                                              {"attachment", "adjunto"},
                                                              {"data", "datos"}};
    const auto found = labels.find(kind);
    return found == labels.end() ? kind : found->second;
}

/// The written file must hold every stream of the source that the plan keeps, plus the new
/// subtitle stream. Kinds are counted rather than lined up: a container may store attachments
/// after every track, and one may add a stream of its own (QuickTime's chapter text).
void requireEveryStream(const std::vector<MediaStream>& source, const MuxPlan& plan,
                        const std::vector<MediaStream>& written) {
    std::map<std::string, int> missing;
    for (const auto& stream : source)
        if (std::find(plan.dropped.begin(), plan.dropped.end(), stream.index) == plan.dropped.end())
            ++missing[stream.type];
    ++missing["subtitle"];
    for (const auto& stream : written)
        --missing[stream.type];
    std::vector<std::string> absent;
    for (const auto& [kind, count] : missing)
        for (int i = 0; i < count; ++i)
            absent.push_back(streamKindLabel(kind));
    if (!absent.empty())
        throw JobError::incompleteOutput("El archivo escrito quedó incompleto; le faltan estas pistas: " +
                                         Text::bracketList(absent) + ".");
}

/// With the output's lock held for the whole run, a second job for it is refused before any
/// work; the staged files a killed earlier run left beside it are removed.
void claimOutput(const OutputLock& lock, const fs::path& output) {
    if (!lock.held())
        throw JobError::outputBusy(output);
    StagedOutput::removeLeftovers(output);
}

/// A subtitle file is named for its format, so that players and media servers read it as such:
/// a translation written as "out.mkv" or "out.ass" would hold text its name does not promise.
void requireMatchingExtension(const fs::path& output, std::string_view extension) {
    const auto promised = subtitleFormatOfName(output);
    if (!promised || fileExtension(*promised) != extension)
        throw JobError::outputFormat(std::string(extension));
}

std::string progressDetail(const TranslationProgress& progress, const TimeLeftEstimate& timeLeft) {
    std::string detail = std::to_string(progress.done) + " de " + std::to_string(progress.total);
    if (progress.cached >= 1)
        detail += "  ·  " + std::to_string(progress.cached) + " en caché";
    if (progress.failed >= 1)
        detail += "  ·  " + std::to_string(progress.failed) + " sin traducir";
    if (progress.waiting.count() > 0)
        detail += "  ·  esperando al servicio, " + std::to_string(progress.waiting.count()) + " s";
    if (const auto remaining = timeLeft.remaining())
        detail += "  ·  " + TimeLeftEstimate::describe(*remaining);
    if (!progress.tokens.empty())
        detail += "  ·  " + progress.tokens.described();
    return detail;
}

std::shared_ptr<TranslationCache> openCache(const fs::path& directory, const fs::path& source,
                                            const std::string& nameSpace) {
    // The cache holds the whole dialogue: its folder is the user's alone.
    std::error_code ignored;
    fs::create_directories(directory, ignored);
    fs::permissions(directory, fs::perms::owner_all, ignored);
    return std::make_shared<TranslationCache>(TranslationJob::cacheFile(directory, source), nameSpace);
}

/// One text track standing for a subtitle document of `events` cues or events, as a probe would
/// list it.
SubtitleTrack trackOf(const SubtitleDocument& document, std::string language, size_t events) {
    return SubtitleTrack{
        .codec = document.kind() == SubtitleFormat::ass ? "ass" : "subrip",
        .language = std::move(language),
        .frameCount = static_cast<int64_t>(events),
    };
}

/// Requests a stop of what `source` stops when the scope it is made in ends, however it ends.
struct StopOnExit {
    explicit StopOnExit(std::stop_source& source) : source(source) {}
    StopOnExit(const StopOnExit&) = delete;
    StopOnExit& operator=(const StopOnExit&) = delete;
    ~StopOnExit() { source.request_stop(); }

    std::stop_source& source;
};

/// Reads what a player reads of the source again, when a failing proof names its difference.
using SourceCues = std::function<std::optional<std::vector<CueTime>>()>;

/// The proof of a subtitle file written on its own: we reread it as `expected`, and a player
/// reads from it what it read in the trial, at once.
void proveFile(const WrittenTrackProof& proof, const fs::path& written,
               const WrittenTrackProof::Fingerprint& expected, const SourceCues& source,
               const std::stop_token& stop) {
    auto shown =
        std::async(std::launch::async, [&] { return PlayerReading::cuesOf(written, proof.kind(), stop); });
    proof.checkReread(written, expected);
    proof.checkCuesAsInTrial(shown.get().value_or(std::vector<CueTime>()), source);
}

/// The one way a translated subtitle file reaches the disk, for subtitle sources and sidecars
/// alike: whole, as a staged file beside it that is flushed, proven against what a player read
/// in the trial and then renamed into place, with the line ending of the file it came from.
/// The document goes once written, so that the proof's reading of the file takes its place in
/// memory rather than adding to it.
void writeSubtitleFile(std::unique_ptr<SubtitleDocument> document, const WrittenTrackProof& proof,
                       const SourceCues& source, const fs::path& output, const StagedOutput::Options& staging,
                       const TranslationJob::UpdateHandler& onUpdate, const std::stop_token& stop,
                       std::string_view lineEnding = "\n") {
    report(onUpdate, JobStage::writing, output.filename().string());
    const auto expected = WrittenTrackProof::fingerprintOf(*document);
    StagedOutput staged(output, staging);
    staged.write([&](const fs::path& path) {
        try {
            Subtitles::write(*document, lineEnding, path);
        } catch (const fs::filesystem_error& error) {
            FileFailure::raise(error.code().value(), output, FileFailure::Access::writing);
        }
    });
    document.reset();
    staged.commit([&](const fs::path& path) { proveFile(proof, path, expected, source, stop); });
}

/// A Spanish subtitle file beside the video counts as Spanish the video has, unless it is the
/// output itself, whose own check names it.
void refuseSpanishBeside(const fs::path& video, const fs::path& output) {
    if (const auto beside = SubtitleFileName::spanishBeside(video);
        beside && !SameFile::wouldReplace(output, *beside))
        throw JobError::alreadySpanishBeside(*beside);
}

/// The line ending a translation is written with: the source's own, but for an ASS script with
/// old-Mac line endings, which ffmpeg (and so most players) cannot read; it gets Windows ones.
std::string writtenLineEnding(SubtitleFormat format, const std::string& sourceLineEnding) {
    return format == SubtitleFormat::ass && sourceLineEnding == "\r" ? "\r\n" : sourceLineEnding;
}

/// The glossary's names on both sides, which a line is never broken inside.
std::vector<std::string> namesOf(const TranslationGuide* guide) {
    if (guide == nullptr)
        return {};
    auto names = guide->glossary().translations();
    auto originals = guide->glossary().originals();
    names.insert(names.end(), std::make_move_iterator(originals.begin()),
                 std::make_move_iterator(originals.end()));
    return names;
}

/// How the prompts name a source language.
std::string languageNameOf(const std::string& language) {
    return language == Languages::unknown ? "inglés" : Languages::displayName(language);
}

/// The whole of a stream, read in large pieces.
std::string readAll(std::istream& input) {
    std::string bytes;
    std::array<char, 1 << 16> chunk{};
    while (input.read(chunk.data(), chunk.size()) || input.gcount() > 0)
        bytes.append(chunk.data(), static_cast<size_t>(input.gcount()));
    if (input.bad())
        throw Error("No pude leer la entrada estándar.");
    return bytes;
}

/// The position of `track` among the subtitle streams of a copy by `plan`.
std::size_t positionInCopy(const SubtitleTrack& track, const MediaProbe& probed, const MuxPlan& plan) {
    auto position = static_cast<std::size_t>(track.relativeIndex);
    for (const auto& stream : probed.streams)
        if (stream.type == "subtitle" && stream.index < track.index &&
            std::find(plan.dropped.begin(), plan.dropped.end(), stream.index) != plan.dropped.end())
            --position;
    return position;
}

/// The tracks of the muxed `copy`, once it holds every stream of the source the plan keeps and
/// its new track, of `codec` and the last subtitle stream, which must show a player the cues that
/// `track`, copied beside it, shows.
std::vector<SubtitleTrack> checkedCopy(const FFmpeg& ffmpeg, const fs::path& copy, const MediaProbe& probed,
                                       const MuxPlan& plan, const SubtitleTrack& track,
                                       const std::string& codec, const WrittenTrackProof& proof,
                                       const std::stop_token& stop) {
    const std::size_t added = probed.info.tracks.size();
    MediaProbe written;
    try {
        written = ffmpeg.probe(copy, stop);
    } catch (const ShellError&) {
        // ffprobe's words are English and name the staged file by a path the user never sees.
        throw JobError::incompleteOutput(
            "La copia escrita no se pudo leer de nuevo como video. No se reemplazó nada.");
    }
    requireEveryStream(probed.streams, plan, written.streams);
    const auto& tracks = written.info.tracks;
    if (tracks.size() != added + 1)
        throw JobError::incompleteOutput("El archivo escrito tiene " + std::to_string(tracks.size()) +
                                         " pistas de subtítulos en vez de " + std::to_string(added + 1) +
                                         ". No se reemplazó nada.");
    if (tracks.back().codec != codec)
        throw JobError::incompleteOutput("La pista nueva del archivo escrito es «" + tracks.back().codec +
                                         "» en vez de «" + codec + "». No se reemplazó nada.");
    // Read once ffprobe is done with it, not beside it: on a FAT disk mounted with fusefat, a
    // fresh copy read by two readers at once has come back as zeros.
    const auto shown = SubtitlePackets::read(copy, {positionInCopy(track, probed, plan), added}, stop);
    proof.checkCues(shown[0], shown[1]);
    return std::move(written.info.tracks);
}

/// Runs `write`, the ffmpeg that writes `staged`: a full disk and the like are told about the
/// output; anything else in ffmpeg's words, which name the file it was given, since the user
/// knows it by the output's name.
void speakingOfOutput(const StagedOutput& staged, const fs::path& output,
                      const std::function<void()>& write) {
    try {
        write();
    } catch (const ShellError& error) {
        if (const auto system = FileFailure::errorSaidIn(error.message()))
            FileFailure::raise(*system, output, FileFailure::Access::writing);
        throw ShellError::failed(error.name(), error.status(), staged.speakingOfOutput(error.message()));
    }
}

/// The cues, each moved by `offset` microseconds.
std::vector<CueTime> movedBy(std::vector<CueTime> cues, int64_t offset) {
    for (auto& cue : cues) {
        cue.start += offset;
        cue.end += offset;
    }
    return cues;
}

/// A subtitle source given as decoded text, written into `folder` as a player reads it: the
/// source as it is, but for its encoding and line endings, which a player is told or guesses.
/// What a player reads of it is the trial's reference, and read again when a proof fails.
SourceCues decodedSource(std::string_view text, SubtitleFormat format, const fs::path& folder,
                         const std::stop_token& stop) {
    fs::path decoded = folder / ("source" + std::string(fileExtension(format)));
    Subtitles::write(text, decoded);
    return
        [decoded = std::move(decoded), format, stop] { return PlayerReading::cuesOf(decoded, format, stop); };
}

/// What a player reads of `track` of `video`, on the timeline of the file the track is extracted
/// to: ffmpeg copies a track out moved by the start of the video's timeline, so that it starts at
/// zero. A sidecar is shown on that timeline; a copy's new track is muxed from such a file.
SourceCues trackAsExtracted(const fs::path& video, const SubtitleTrack& track, int64_t startTime,
                            const std::stop_token& stop) {
    return [=]() -> std::optional<std::vector<CueTime>> {
        return movedBy(SubtitlePackets::read(video, {static_cast<std::size_t>(track.relativeIndex)}, stop)[0],
                       -startTime);
    };
}

} // namespace

TranslationJob::TranslationJob(FFmpeg ffmpeg, std::shared_ptr<const TranslationBackend> backend,
                               JobOptions options, fs::path cacheDirectory, DocumentLoader loadDocument)
    : ffmpeg_(std::move(ffmpeg)), backend_(std::move(backend)), options_(std::move(options)),
      cacheDirectory_(std::move(cacheDirectory)), loadDocument_(std::move(loadDocument)) {}

bool TranslationJob::isSubtitleFile(const fs::path& source) {
    return subtitleFormatOfName(source).has_value();
}

MediaInfo TranslationJob::inspectSubtitleFile(const fs::path& source,
                                              const std::optional<std::string>& encoding) {
    const DecodedText decoded = Subtitles::decode(Files::readAll(source), encoding);
    const auto document =
        Subtitles::parse(decoded.text, Subtitles::formatOf(decoded.text, subtitleFormatOfName(source)));
    SubtitleTrack track =
        trackOf(*document, SubtitleFileName::language(source), document->timingSignature().size());
    track.encoding = decoded.encoding;
    return MediaInfo{
        .path = source,
        .tracks = {std::move(track)},
        .sizeBytes = static_cast<int64_t>(Files::sizeOf(source).value_or(0)),
    };
}

fs::path TranslationJob::outputPath(const JobOptions& options, const fs::path& source) {
    // Before the probe a sidecar's format is not known; SubRip is what most tracks become.
    const auto named = subtitleFormatOfName(source);
    return plannedOutputPath(source, fileExtension(named.value_or(SubtitleFormat::srt)), options);
}

std::vector<fs::path> TranslationJob::outputPaths(const JobOptions& options, const fs::path& source) {
    std::vector<fs::path> names = {outputPath(options, source)};
    if (options.sidecar && !options.outputPath && !isSubtitleFile(source))
        names.push_back(plannedOutputPath(source, fileExtension(SubtitleFormat::ass), options));
    return names;
}

fs::path TranslationJob::cacheFile(const fs::path& cacheDirectory, const fs::path& source) {
    std::string base = source.stem().string();
    std::replace(base.begin(), base.end(), '/', '_');
    return cacheDirectory / (base + ".json");
}

fs::path TranslationJob::defaultOutputPath(const fs::path& source, std::string_view suffix) {
    const std::string extension = source.has_extension() ? source.extension().string().substr(1) : "mkv";
    return source.parent_path() / (source.stem().string() + std::string(suffix) + "." + extension);
}

fs::path TranslationJob::plannedOutputPath(const fs::path& source, std::string_view subtitleExtension,
                                           const JobOptions& options) {
    if (options.outputPath)
        return *options.outputPath;
    if (isSubtitleFile(source) || options.sidecar)
        return SubtitleFileName::spanish(source, subtitleExtension, options.stripSDH);
    return defaultOutputPath(source, ".es");
}

JobResult TranslationJob::run(const fs::path& source, const UpdateHandler& onUpdate,
                              const std::stop_token& stop) const {
    return isSubtitleFile(source) ? runSubtitleFile(source, onUpdate, stop)
                                  : runVideo(source, onUpdate, stop);
}

JobResult TranslationJob::runVideo(const fs::path& source, const UpdateHandler& onUpdate,
                                   const std::stop_token& stop) const {
    const auto start = Clock::now();
    report(onUpdate, JobStage::analyzing, source.filename().string());
    // One listing of the source serves the choice of track, the mux plan, the mux and the
    // completeness check: the file is read, never written, by the job.
    const MediaProbe probed = ffmpeg_.probe(source, stop);
    const MediaInfo& info = probed.info;
    if (info.tracks.empty())
        throw JobError::noSubtitles();
    if (info.spanishStatus() == MediaInfo::SpanishStatus::full && !options_.force)
        throw JobError::alreadySpanish();
    const SubtitleTrack track = chooseTrack(info, options_);
    const fs::path output = plannedOutputPath(source, track.preferredExtension(), options_);
    if (!options_.force)
        refuseSpanishBeside(source, output);
    requireUsableOutput(output, source, options_.overwrite);
    const OutputLock lock(output);
    claimOutput(lock, output);
    // The output's container must hold every stream before the translation is paid for; a
    // sidecar holds the track alone, named for its format.
    std::optional<MuxPlan> plan;
    if (options_.sidecar)
        requireMatchingExtension(output, track.preferredExtension());
    else
        plan = ffmpeg_.checkMux(probed, track.preferredExtension(), output, stop);

    const ScratchFolder work("doraviva-");
    // The trial's reference is read while ffmpeg extracts the track. The reading of a long video
    // ends with the job, and at once when the job fails before it is needed.
    const SourceCues trackSource = trackAsExtracted(source, track, probed.startTime, stop);
    std::stop_source reading;
    const std::stop_callback forward(stop, [&] { reading.request_stop(); });
    auto readSource = std::async(std::launch::async,
                                 trackAsExtracted(source, track, probed.startTime, reading.get_token()));
    const StopOnExit endReading{reading};
    report(onUpdate, JobStage::extracting, track.summary());
    const fs::path extracted = ffmpeg_.extract(track, source, work.path(), stop);
    const auto trial = [&](SubtitleDocument& untranslated, WrittenTrackProof& proof) {
        OutputTrial::ofFile(untranslated, "\n", readSource.get(), proof, work.path(), stop);
    };
    JobResult result{.outputPath = output};
    auto translated = translate([&] { return loadDocument_(extracted, track.codec); }, trial, track.language,
                                source, result, onUpdate, stop);
    const StagedOutput::Options staging{.permissionsOf = source, .replace = options_.overwrite};
    if (options_.sidecar) {
        result.finalTracks = {
            trackOf(*translated.document, "spa", static_cast<size_t>(result.translatedCount))};
        writeSubtitleFile(std::move(translated.document), *translated.proof, trackSource, output, staging,
                          onUpdate, stop);
    } else {
        writeCopy({source, track, *plan, output}, probed, staging, work.path(), translated, result, onUpdate,
                  stop);
    }
    warnOfFastCues(result, translated.fastCues);
    report(onUpdate, JobStage::done, output.filename().string(), 1.0);
    result.elapsed = secondsSince(start);
    return result;
}

void TranslationJob::writeCopy(const VideoCopy& copy, const MediaProbe& probed,
                               const StagedOutput::Options& staging, const fs::path& workFolder,
                               Translated& translated, JobResult& result, const UpdateHandler& onUpdate,
                               const std::stop_token& stop) const {
    auto& document = translated.document;
    const WrittenTrackProof& proof = *translated.proof;
    const fs::path rebuilt = workFolder / ("es" + document->fileExtension());
    const auto expected = WrittenTrackProof::fingerprintOf(*document);
    Subtitles::write(*document, "\n", rebuilt);
    const std::string codec = copy.plan.newStreamCodec.value_or(trackOf(*document, "spa", 0).codec);
    document.reset();
    // We reread the very file ffmpeg muxes while it muxes.
    auto reread = std::async(std::launch::async, [&] { proof.checkReread(rebuilt, expected); });
    report(onUpdate, JobStage::muxing, copy.output.filename().string());
    StagedOutput staged(copy.output, staging);
    staged.write([&](const fs::path& path) {
        speakingOfOutput(staged, copy.output, [&] {
            ffmpeg_.mux(copy.video, rebuilt, path, probed.info.tracks.size(), copy.plan,
                        {.language = "spa",
                         .title = options_.trackTitle,
                         .makeDefault = options_.makeDefault,
                         .forced = false},
                        stop);
        });
    });
    reread.get();
    report(onUpdate, JobStage::verifying, "");
    // The copy is read only once the commit has stopped flushing it: on a FAT disk mounted with
    // fusefat, a fresh file read while an fsync of it was in flight has come back as zeros.
    staged.commit([&](const fs::path& path) {
        result.finalTracks = checkedCopy(ffmpeg_, path, probed, copy.plan, copy.track, codec, proof, stop);
        // A stop that came while ffmpeg ran still keeps the earlier output: nothing is replaced.
        if (stop.stop_requested())
            throw CancellationError();
    });
    result.warnings.insert(result.warnings.end(), copy.plan.warnings.begin(), copy.plan.warnings.end());
}

JobResult TranslationJob::runSubtitleFile(const fs::path& source, const UpdateHandler& onUpdate,
                                          const std::stop_token& stop) const {
    const auto start = Clock::now();
    report(onUpdate, JobStage::analyzing, source.filename().string());
    const std::string language = SubtitleFileName::language(source);
    if (language == "spa" && !options_.force)
        throw JobError::alreadySpanishByName();
    const SubtitleFormat named = *subtitleFormatOfName(source);
    const fs::path output = plannedOutputPath(source, fileExtension(named), options_);
    requireUsableOutput(output, source, options_.overwrite);
    requireMatchingExtension(output, fileExtension(named));
    const OutputLock lock(output);
    claimOutput(lock, output);
    DecodedText decoded = Subtitles::decode(Files::readAll(source), options_.encoding);
    const SubtitleFormat format = Subtitles::formatOf(decoded.text, named);
    report(onUpdate, JobStage::analyzing, source.filename().string() + "  ·  " + decoded.encoding);
    JobResult result{.outputPath = output};
    if (decoded.warning)
        result.warnings.push_back(std::move(*decoded.warning));

    const ScratchFolder work("doraviva-");
    const SourceCues shownBySource = decodedSource(decoded.text, format, work.path(), stop);
    // A player reads the source while we parse it.
    auto readSource = std::async(std::launch::async, shownBySource);
    const std::string lineEnding = writtenLineEnding(format, decoded.lineEnding);
    // The first load takes the text read above; any later one reads the file anew rather than
    // holding its text for the whole run.
    std::optional<std::string> text = std::move(decoded.text);
    const auto load = [&] {
        const std::string loaded = text ? *std::exchange(text, std::nullopt)
                                        : Subtitles::decode(Files::readAll(source), options_.encoding).text;
        return Subtitles::parse(loaded, format);
    };
    const auto trial = [&](SubtitleDocument& untranslated, WrittenTrackProof& proof) {
        OutputTrial::ofFile(untranslated, lineEnding, readSource.get(), proof, work.path(), stop);
    };
    auto translated =
        translate(load, trial,
                  language == Languages::unknown ? Languages::normalize(options_.sourceLanguage) : language,
                  source, result, onUpdate, stop);
    auto& document = translated.document;
    result.finalTracks = {trackOf(*document, "spa", static_cast<size_t>(result.translatedCount))};
    writeSubtitleFile(std::move(document), *translated.proof, shownBySource, output,
                      {.permissionsOf = source, .replace = options_.overwrite}, onUpdate, stop, lineEnding);
    warnOfFastCues(result, translated.fastCues);
    report(onUpdate, JobStage::done, output.filename().string(), 1.0);
    result.elapsed = secondsSince(start);
    return result;
}

JobResult TranslationJob::run(std::istream& input, std::ostream& output, std::optional<SubtitleFormat> format,
                              const UpdateHandler& onUpdate, const std::stop_token& stop) const {
    const auto start = Clock::now();
    report(onUpdate, JobStage::analyzing, "entrada estándar");
    const DecodedText decoded = Subtitles::decode(readAll(input), options_.encoding);
    const SubtitleFormat found = Subtitles::formatOf(decoded.text, format);
    report(onUpdate, JobStage::analyzing, "entrada estándar  ·  " + decoded.encoding);

    JobResult result;
    if (decoded.warning)
        result.warnings.push_back(*decoded.warning);
    const ScratchFolder work("doraviva-");
    const SourceCues shownBySource = decodedSource(decoded.text, found, work.path(), stop);
    auto readSource = std::async(std::launch::async, shownBySource);
    const std::string lineEnding = writtenLineEnding(found, decoded.lineEnding);
    const auto trial = [&](SubtitleDocument& untranslated, WrittenTrackProof& proof) {
        OutputTrial::ofFile(untranslated, lineEnding, readSource.get(), proof, work.path(), stop);
    };
    auto translated =
        translate([&] { return Subtitles::parse(decoded.text, found); }, trial,
                  Languages::normalize(options_.sourceLanguage), std::nullopt, result, onUpdate, stop);
    auto& document = translated.document;
    report(onUpdate, JobStage::writing, "salida estándar");
    // A pipe cannot be read back: the very bytes it gets are written and proven first.
    const fs::path written = work.path() / ("es" + document->fileExtension());
    result.finalTracks = {trackOf(*document, "spa", static_cast<size_t>(result.translatedCount))};
    const auto expected = WrittenTrackProof::fingerprintOf(*document);
    Subtitles::write(*document, lineEnding, written);
    document.reset();
    proveFile(*translated.proof, written, expected, shownBySource, stop);
    output << Files::readAll(written);
    output.flush();
    if (!output)
        throw Error("No pude escribir la salida estándar.");
    warnOfFastCues(result, translated.fastCues);
    report(onUpdate, JobStage::done, "", 1.0);
    result.elapsed = secondsSince(start);
    return result;
}

std::shared_ptr<TranslationCache> TranslationJob::openRunCache(const std::optional<fs::path>& cacheName,
                                                               std::vector<std::string>& warnings) const {
    if (!options_.useCache || !cacheName)
        return nullptr;
    if (cacheDirectory_.empty()) {
        warnings.emplace_back("No encontré tu carpeta personal, así que esta vez no se guardó la "
                              "caché de traducciones: si el trabajo se corta, no se retoma.");
        return nullptr;
    }
    auto cache = openCache(cacheDirectory_, *cacheName,
                           backend_->identity() + "|" + std::string(rawValue(options_.variant)));
    if (cache && cache->warning())
        warnings.push_back(*cache->warning());
    return cache;
}

Translator TranslationJob::makeTranslator(const std::string& languageName,
                                          std::shared_ptr<TranslationCache> cache,
                                          std::shared_ptr<const TranslationGuide> guide) const {
    return {backend_,
            languageName,
            options_.variant,
            options_.batchSize,
            options_.contextLines,
            std::clamp(options_.concurrency, 1, JobOptions::maxConcurrency),
            std::move(cache),
            std::move(guide)};
}

void TranslationJob::condense(const std::vector<CueFitting::FastCue>& fast,
                              std::vector<std::string>& translations, std::vector<std::string>& warnings,
                              TokenUsage& tokens, const std::stop_token& stop) const {
    std::vector<Condenser::Cue> cues;
    cues.reserve(fast.size());
    for (const auto& cue : fast)
        cues.push_back({translations[cue.position], cue.budget});
    const Condenser condenser(backend_, options_.variant, options_.batchSize);
    auto condensed = condenser.condense(cues, stop);
    tokens += condensed.tokens;
    std::size_t shortened = 0;
    for (std::size_t k = 0; k < fast.size(); ++k)
        if (condensed.shortened[k]) {
            translations[fast[k].position] = std::move(*condensed.shortened[k]);
            ++shortened;
        }
    warnings.insert(warnings.end(), condensed.warnings.begin(), condensed.warnings.end());
    if (shortened > 0)
        warnings.push_back("Se acortaron " + std::to_string(shortened) + " de " +
                           std::to_string(fast.size()) + " subtítulos muy rápidos para leer.");
}

TokenEstimate TranslationJob::estimate(const fs::path& source, const std::stop_token& stop) const {
    std::unique_ptr<SubtitleDocument> document;
    std::string language;
    if (isSubtitleFile(source)) {
        const std::string text = Subtitles::decode(Files::readAll(source), options_.encoding).text;
        document = Subtitles::parse(text, Subtitles::formatOf(text, subtitleFormatOfName(source)));
        language = SubtitleFileName::language(source);
        if (language == "spa" && !options_.force)
            throw JobError::alreadySpanishByName();
        if (language == Languages::unknown)
            language = Languages::normalize(options_.sourceLanguage);
    } else {
        const MediaInfo info = ffmpeg_.probe(source, stop).info;
        if (info.tracks.empty())
            throw JobError::noSubtitles();
        if (info.spanishStatus() == MediaInfo::SpanishStatus::full && !options_.force)
            throw JobError::alreadySpanish();
        const SubtitleTrack track = chooseTrack(info, options_);
        const ScratchFolder work("doraviva-");
        document = loadDocument_(ffmpeg_.extract(track, source, work.path(), stop), track.codec);
        language = track.language;
    }
    if (options_.stripSDH)
        document = std::move(StripSDH::apply(*document, options_.stripParens).document);
    std::vector<std::string> unshown; // an estimate warns of nothing: the run will
    const auto cache = openRunCache(source, unshown);
    const std::string languageName = languageNameOf(language);
    const auto texts = document->texts();
    // The glossary and the instructions as the run will find them; the brief is only counted,
    // since asking for it would send the subtitles.
    JobOptions sendingNothing = options_;
    sendingNothing.brief = false;
    const auto prepared = GuidePreparation::prepare(*backend_, sendingNothing, texts, languageName,
                                                    source.parent_path(), cache.get(), stop);
    TokenEstimate estimate = makeTranslator(languageName, cache, prepared.guide).estimate(texts);
    estimate += GuidePreparation::estimateBrief(options_, texts, languageName, cache.get(),
                                                backend_->charactersPerToken());
    return estimate;
}

std::vector<CueFitting::FastCue>
TranslationJob::fit(const CueFitting& fitting, std::vector<std::string> texts,
                    std::vector<std::string>& translations, std::vector<std::string>& warnings,
                    JobResult& result, const UpdateHandler& onUpdate, const std::stop_token& stop) const {
    // The sources say which cues were set over the limits on purpose; then they can go.
    fitting.rebreak(translations, texts);
    if (const auto fast =
            options_.condense ? fitting.tooFast(translations) : std::vector<CueFitting::FastCue>();
        !fast.empty()) {
        report(onUpdate, JobStage::translating,
               "acortando " + std::to_string(fast.size()) + " subtítulos muy rápidos para leer");
        condense(fast, translations, warnings, result.tokens, stop);
        fitting.rebreak(translations, texts);
    }
    // A long film may be fast in most of its cues: its sources need not be held meanwhile.
    texts = std::vector<std::string>();
    auto fast = fitting.tooFast(translations);
    result.fastCues = static_cast<int>(fast.size());
    return fast;
}

void TranslationJob::warnOfFastCues(JobResult& result, const std::vector<CueFitting::FastCue>& fast) const {
    result.warnings.reserve(result.warnings.size() + fast.size());
    for (const auto& cue : fast)
        result.warnings.push_back(CueFitting::warning(cue, options_.maxReadingSpeed));
}

std::unique_ptr<SubtitleDocument> TranslationJob::strippedIfAsked(std::unique_ptr<SubtitleDocument> document,
                                                                  const Loader& load, JobResult& result,
                                                                  const UpdateHandler& onUpdate) const {
    if (!options_.stripSDH)
        return document;
    report(onUpdate, JobStage::stripping, "");
    auto stripped = StripSDH::apply(*document, options_.stripParens);
    result.removedDescriptions = stripped.removed;
    StripSDH::verifySubset(*load(), *stripped.document);
    return std::move(stripped.document);
}

TranslationJob::Translated TranslationJob::translate(const Loader& load, const Trial& trial,
                                                     const std::string& language,
                                                     const std::optional<fs::path>& cacheName,
                                                     JobResult& result, const UpdateHandler& onUpdate,
                                                     const std::stop_token& stop) const {
    auto document = load();
    if (const auto* subRip = dynamic_cast<const SrtDocument*>(document.get()))
        if (auto notice = subRip->setAsideNotice())
            result.warnings.push_back(std::move(*notice));
    const auto reference = [&] {
        auto loaded = load();
        return options_.stripSDH ? std::move(StripSDH::apply(*loaded, options_.stripParens).document)
                                 : std::move(loaded);
    };
    document = strippedIfAsked(std::move(document), load, result, onUpdate);
    auto proof = std::make_unique<WrittenTrackProof>(*document, options_.stripSDH);
    trial(*document, *proof);
    proof->endTrial();
    // A layout may read its text, which the document hands over next.
    auto layouts = document->layouts();
    // The document gets every text back from the translation; it need not hold them meanwhile.
    auto texts = document->takeTexts();
    const auto repeats = repeatsOfPrevious(*document, texts);
    std::vector<bool> sourceHasBidi(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i)
        sourceHasBidi[i] = Text::holdsBidiControls(texts[i]);

    report(onUpdate, JobStage::checking, backend_->label());
    backend_->preflight(stop);

    report(onUpdate, JobStage::translating, std::to_string(texts.size()) + " subtítulos", 0.0);
    std::vector<std::string> cacheWarnings;
    const auto cache = openRunCache(cacheName, cacheWarnings);
    const std::string languageName = languageNameOf(language);
    if (options_.brief)
        report(onUpdate, JobStage::translating, "preparando el resumen de personajes y términos", 0.0);
    const auto folder = cacheName ? std::optional(cacheName->parent_path()) : std::nullopt;
    auto prepared =
        GuidePreparation::prepare(*backend_, options_, texts, languageName, folder, cache.get(), stop);
    CueFitting fitting(options_.lineLimits, options_.rebreakLines, options_.maxReadingSpeed,
                       namesOf(prepared.guide.get()));
    fitting.noteLayouts(std::move(layouts));
    const Translator translator = makeTranslator(languageName, cache, prepared.guide);
    TimeLeftEstimate timeLeft;
    auto translated = translator.translateAll(
        texts,
        [&](const TranslationProgress& progress) {
            timeLeft.record(progress, TimeLeftEstimate::Clock::now());
            report(onUpdate, JobStage::translating, progressDetail(progress, timeLeft), progress.fraction());
        },
        stop);
    if (prepared.guide && !prepared.guide->glossary().empty()) {
        report(onUpdate, JobStage::translating, "revisando nombres y términos", 1.0);
        auto unkept = GlossaryCheck::apply(translator, texts, translated.translations, prepared.tokens, stop);
        translated.warnings.insert(translated.warnings.end(), unkept.begin(), unkept.end());
    }
    translated.warnings.insert(translated.warnings.begin(), prepared.warnings.begin(),
                               prepared.warnings.end());

    report(onUpdate, JobStage::rebuilding, "");
    if (auto warning = removeLinesPlayersLose(translated.translations, document->kind()))
        translated.warnings.push_back(std::move(*warning));
    if (auto warning = removeControlCharacters(translated.translations, sourceHasBidi))
        translated.warnings.push_back(std::move(*warning));
    // The brief and the glossary's second asking are paid for like the batches.
    result.tokens = translated.progress.tokens;
    result.tokens += prepared.tokens;
    auto fast =
        fit(fitting, std::move(texts), translated.translations, translated.warnings, result, onUpdate, stop);
    shareRepeatedTranslations(repeats, translated.translations);
    result.translatedCount = static_cast<int>(translated.translations.size());
    document->giveBackTexts(std::exchange(translated.translations, {}));
    noteUntranslated(translated, result);
    result.warnings.insert(result.warnings.end(), std::make_move_iterator(cacheWarnings.begin()),
                           std::make_move_iterator(cacheWarnings.end()));
    result.warnings.insert(result.warnings.end(), std::make_move_iterator(translated.warnings.begin()),
                           std::make_move_iterator(translated.warnings.end()));
    if (!proof->keepsTimingOf(*document)) {
        // The full proof against a fresh load names the first difference; it cannot pass here.
        Subtitles::verifyTiming(*reference(), *document);
        throw SubtitleError::timingChanged("Cambiaron los tiempos de la traducción.");
    }
    return {std::move(document), std::move(proof), std::move(fast)};
}

} // namespace TalvoKit
