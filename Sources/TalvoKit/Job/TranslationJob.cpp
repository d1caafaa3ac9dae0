#include "TalvoKit/Job/TranslationJob.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/SubtitleFileName.h"
#include "TalvoKit/Job/TimeLeftEstimate.h"
#include "TalvoKit/Job/WrittenTrackProof.h"
#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/OutputLock.h"
#include "TalvoKit/Platform/SameFile.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/StagedOutput.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/StripSDH.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"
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
void requireUsableOutput(const fs::path& output, const fs::path& source) {
    if (SameFile::wouldReplace(output, source))
        throw JobError::sameInputOutput();
    const fs::path folder = fs::absolute(output).parent_path();
    std::error_code error;
    if (!fs::is_directory(folder, error))
        throw Error("La carpeta de salida no existe: «" + folder.string() + "».");
    if (::access(folder.c_str(), W_OK) != 0)
        throw Error("No puedo escribir en la carpeta de salida «" + folder.string() + "».");
    if (fs::is_directory(fs::symlink_status(output, error)))
        throw Error("La salida «" + output.string() + "» es una carpeta.");
}

/// Takes out of the translations the control characters that ffmpeg's subtitle readers stop at
/// (a NUL cuts a SubRip file short there) and that nobody sees on screen; the warning names the
/// lines, numbered from 1 like the translator's.
std::optional<std::string> removeControlCharacters(std::vector<std::string>& texts) {
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        std::string kept = Text::withoutControlCharacters(texts[i]);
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

/// ffmpeg must read back every cue of the rebuilt file, or the new track would lack the cues it
/// stopped at. The reference file, the document untranslated and rendered the same way, tells
/// how many cues ffmpeg reads from this document when nothing is wrong with its texts.
void requireEveryCue(const FFmpeg& ffmpeg, const fs::path& referenceFile, const fs::path& rebuilt) {
    // Two small runs of ffprobe that do not depend on each other.
    auto counted = std::async(std::launch::async, [&] { return ffmpeg.cueCount(referenceFile); });
    const std::size_t read = ffmpeg.cueCount(rebuilt);
    const std::size_t expected = counted.get();
    if (read < expected)
        throw JobError::incompleteOutput("ffmpeg solo lee " + std::to_string(read) + " de los " +
                                         std::to_string(expected) +
                                         " subtítulos traducidos; la pista nueva quedaría incompleta.");
    if (read > expected)
        throw JobError::incompleteOutput("ffmpeg lee " + std::to_string(read) +
                                         " subtítulos traducidos en vez de " + std::to_string(expected) +
                                         "; la pista nueva no coincidiría con la original.");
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
    return detail;
}

std::shared_ptr<TranslationCache> openCache(const fs::path& directory, const fs::path& source,
                                            const std::string& nameSpace) {
    std::error_code ignored;
    fs::create_directories(directory, ignored);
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

/// The one way a translated subtitle file reaches the disk, for subtitle sources and sidecars
/// alike: whole, as a staged file beside it that is flushed, proven and then renamed into place.
/// The document goes once written, so that the proof's reading of the file takes its place in
/// memory rather than adding to it.
void writeSubtitleFile(std::unique_ptr<SubtitleDocument> document, const WrittenTrackProof& proof,
                       const fs::path& output, const TranslationJob::UpdateHandler& onUpdate,
                       const std::stop_token& stop) {
    report(onUpdate, JobStage::writing, output.filename().string());
    StagedOutput staged(output);
    staged.write([&](const fs::path& path) { Files::write(path, document->render()); });
    document.reset();
    proof.checkFile(staged.path(), stop);
    staged.commit();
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

} // namespace

TranslationJob::TranslationJob(FFmpeg ffmpeg, std::shared_ptr<const TranslationBackend> backend,
                               JobOptions options, fs::path cacheDirectory, DocumentLoader loadDocument)
    : ffmpeg_(std::move(ffmpeg)), backend_(std::move(backend)), options_(std::move(options)),
      cacheDirectory_(std::move(cacheDirectory)), loadDocument_(std::move(loadDocument)) {}

bool TranslationJob::isSubtitleFile(const fs::path& source) {
    return subtitleFormatOfName(source).has_value();
}

MediaInfo TranslationJob::inspectSubtitleFile(const fs::path& source) {
    const std::string text = Subtitles::decodeStrictly(Files::readAll(source));
    const auto document = Subtitles::parse(text, Subtitles::formatOf(text, subtitleFormatOfName(source)));
    return MediaInfo{
        .path = source,
        .tracks = {trackOf(*document, SubtitleFileName::language(source),
                           document->timingSignature().size())},
        .sizeBytes = static_cast<int64_t>(Files::sizeOf(source).value_or(0)),
    };
}

fs::path TranslationJob::outputPath(const JobOptions& options, const fs::path& source) {
    // Before the probe a sidecar's format is not known; SubRip is what most tracks become.
    const auto named = subtitleFormatOfName(source);
    return plannedOutputPath(source, fileExtension(named.value_or(SubtitleFormat::srt)), options);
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
    requireUsableOutput(output, source);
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
    report(onUpdate, JobStage::extracting, track.summary());
    const fs::path extracted = ffmpeg_.extract(track, source, work.path(), stop);
    JobResult result{.outputPath = output};
    auto translated = translate([&] { return loadDocument_(extracted, track.codec); }, track.language, source,
                                work.path(), result, onUpdate, stop);
    auto& document = translated.document;
    const auto& proof = translated.proof;

    if (options_.sidecar) {
        result.finalTracks = {trackOf(*document, "spa", static_cast<size_t>(result.translatedCount))};
        writeSubtitleFile(std::move(document), *proof, output, onUpdate, stop);
    } else {
        const fs::path rebuilt = work.path() / ("es" + document->fileExtension());
        Subtitles::write(document->render(), rebuilt);
        // The cue counts read only the small subtitle files, so they run while ffmpeg muxes.
        auto cueCheck = std::async(std::launch::async,
                                   [&] { requireEveryCue(ffmpeg_, proof->referenceFile(), rebuilt); });
        report(onUpdate, JobStage::muxing, output.filename().string());
        StagedOutput staged(output);
        staged.write([&](const fs::path& path) {
            ffmpeg_.mux(source, rebuilt, path, info.tracks.size(), *plan,
                        {.language = "spa",
                         .title = options_.trackTitle,
                         .makeDefault = options_.makeDefault,
                         .forced = false},
                        stop);
        });
        cueCheck.get();
        report(onUpdate, JobStage::verifying, "");
        MediaProbe written = ffmpeg_.probe(staged.path(), stop);
        requireEveryStream(probed.streams, *plan, written.streams);
        // The new track is the last subtitle stream of the copy.
        proof->checkTrack(staged.path(), written.info.tracks.back(), written.info.tracks.size() - 1, stop);
        result.finalTracks = std::move(written.info.tracks);
        // A stop that came while ffmpeg ran still keeps the earlier output: nothing is replaced.
        if (stop.stop_requested())
            throw CancellationError();
        staged.commit();
        result.warnings.insert(result.warnings.end(), plan->warnings.begin(), plan->warnings.end());
    }
    report(onUpdate, JobStage::done, output.filename().string(), 1.0);
    result.elapsed = secondsSince(start);
    return result;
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
    requireUsableOutput(output, source);
    requireMatchingExtension(output, fileExtension(named));
    const OutputLock lock(output);
    claimOutput(lock, output);
    std::optional<std::string> text = Subtitles::decodeStrictly(Files::readAll(source));
    const SubtitleFormat format = Subtitles::formatOf(*text, named);

    // The first load takes the text read above; any later one reads the file anew rather than
    // holding its text for the whole run.
    const auto load = [&] {
        const std::string loaded =
            text ? *std::exchange(text, std::nullopt) : Subtitles::decodeStrictly(Files::readAll(source));
        return Subtitles::parse(loaded, format);
    };
    JobResult result{.outputPath = output};
    const ScratchFolder work("doraviva-");
    auto translated = translate(
        load, language == Languages::unknown ? Languages::normalize(options_.sourceLanguage) : language,
        source, work.path(), result, onUpdate, stop);
    auto& document = translated.document;
    const auto& proof = translated.proof;
    result.finalTracks = {trackOf(*document, "spa", static_cast<size_t>(result.translatedCount))};
    writeSubtitleFile(std::move(document), *proof, output, onUpdate, stop);
    report(onUpdate, JobStage::done, output.filename().string(), 1.0);
    result.elapsed = secondsSince(start);
    return result;
}

JobResult TranslationJob::run(std::istream& input, std::ostream& output, std::optional<SubtitleFormat> format,
                              const UpdateHandler& onUpdate, const std::stop_token& stop) const {
    const auto start = Clock::now();
    report(onUpdate, JobStage::analyzing, "entrada estándar");
    const std::string text = Subtitles::decodeStrictly(readAll(input));
    const SubtitleFormat found = Subtitles::formatOf(text, format);

    JobResult result;
    const ScratchFolder work("doraviva-");
    auto translated = translate([&] { return Subtitles::parse(text, found); },
                                Languages::normalize(options_.sourceLanguage), std::nullopt, work.path(),
                                result, onUpdate, stop);
    auto& document = translated.document;
    const auto& proof = translated.proof;
    report(onUpdate, JobStage::writing, "salida estándar");
    // A pipe cannot be read back: the very bytes it gets are written and proven first.
    const fs::path written = work.path() / ("es" + document->fileExtension());
    result.finalTracks = {trackOf(*document, "spa", static_cast<size_t>(result.translatedCount))};
    Files::write(written, document->render());
    document.reset();
    proof->checkFile(written, stop);
    output << Files::readAll(written);
    output.flush();
    if (!output)
        throw Error("No pude escribir la salida estándar.");
    report(onUpdate, JobStage::done, "", 1.0);
    result.elapsed = secondsSince(start);
    return result;
}

TranslationJob::Translated TranslationJob::translate(const Loader& load, const std::string& language,
                                                     const std::optional<fs::path>& cacheName,
                                                     const fs::path& workFolder, JobResult& result,
                                                     const UpdateHandler& onUpdate,
                                                     const std::stop_token& stop) const {
    auto document = load();
    const auto reference = [&] {
        auto loaded = load();
        return options_.stripSDH ? std::move(StripSDH::apply(*loaded, options_.stripParens).document)
                                 : std::move(loaded);
    };
    if (options_.stripSDH) {
        report(onUpdate, JobStage::stripping, "");
        auto stripped = StripSDH::apply(*document, options_.stripParens);
        result.removedDescriptions = stripped.removed;
        StripSDH::verifySubset(*load(), *stripped.document);
        document = std::move(stripped.document);
    }
    const auto fingerprint = WrittenTrackProof::fingerprintOf(*document);
    auto proof = std::make_unique<WrittenTrackProof>(ffmpeg_, *document, workFolder, stop);
    auto texts = document->texts();

    report(onUpdate, JobStage::checking, backend_->label());
    backend_->preflight(stop);

    report(onUpdate, JobStage::translating, std::to_string(texts.size()) + " subtítulos", 0.0);
    const auto cache = options_.useCache && cacheName
                           ? openCache(cacheDirectory_, *cacheName,
                                       backend_->identity() + "|" + std::string(rawValue(options_.variant)))
                           : nullptr;
    const std::string languageName =
        language == Languages::unknown ? "inglés" : Languages::displayName(language);
    const Translator translator(backend_, languageName, options_.variant, options_.batchSize,
                                options_.contextLines, options_.concurrency, cache);
    TimeLeftEstimate timeLeft;
    auto translated = translator.translateAll(
        texts,
        [&](const TranslationProgress& progress) {
            timeLeft.record(progress, TimeLeftEstimate::Clock::now());
            report(onUpdate, JobStage::translating, progressDetail(progress, timeLeft), progress.fraction());
        },
        stop);
    texts = {};

    report(onUpdate, JobStage::rebuilding, "");
    if (auto warning = removeControlCharacters(translated.translations))
        translated.warnings.push_back(std::move(*warning));
    document->setTexts(translated.translations);
    result.translatedCount = static_cast<int>(translated.translations.size());
    result.failedLines = translated.progress.failed;
    result.echoedLines = translated.progress.echoed;
    result.warnings = std::move(translated.warnings);
    translated.translations = {};
    if (WrittenTrackProof::fingerprintOf(*document) != fingerprint) {
        // The full proof against a fresh load names the first difference; it cannot pass here.
        Subtitles::verifyTiming(*reference(), *document);
        throw SubtitleError::timingChanged("Cambiaron los tiempos de la traducción.");
    }
    return {std::move(document), std::move(proof)};
}

} // namespace TalvoKit
