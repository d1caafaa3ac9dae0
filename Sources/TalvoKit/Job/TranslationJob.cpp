#include "TalvoKit/Job/TranslationJob.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TimeLeftEstimate.h"
#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/OutputLock.h"
#include "TalvoKit/Platform/SameFile.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/StagedOutput.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/StripSDH.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/TranslationCache.h"
#include "TalvoKit/Translate/Translator.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <optional>
#include <set>
#include <unistd.h>

namespace TalvoKit {
namespace fs = std::filesystem;
namespace {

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

/// The output's folder must exist and take files before any work is paid for: otherwise the
/// mux at the very end would fail after the whole translation.
void requireWritableFolder(const fs::path& output) {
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
/// stopped at. The reference document, untranslated and rendered the same way, tells how many
/// cues ffmpeg reads from this document when nothing is wrong with its texts.
void requireEveryCue(const FFmpeg& ffmpeg, const SubtitleDocument& reference, const fs::path& rebuilt) {
    const fs::path referenceFile = rebuilt.parent_path() / ("reference" + reference.fileExtension());
    Subtitles::write(reference.render(), referenceFile);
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
    std::string base = source.stem().string();
    std::replace(base.begin(), base.end(), '/', '_');
    return std::make_shared<TranslationCache>(directory / (base + ".json"), nameSpace);
}

} // namespace

TranslationJob::TranslationJob(FFmpeg ffmpeg, std::shared_ptr<const TranslationBackend> backend,
                               JobOptions options, fs::path cacheDirectory, DocumentLoader loadDocument)
    : ffmpeg_(std::move(ffmpeg)), backend_(std::move(backend)), options_(std::move(options)),
      cacheDirectory_(std::move(cacheDirectory)), loadDocument_(std::move(loadDocument)) {}

fs::path TranslationJob::outputURL(const JobOptions& options, const fs::path& source) {
    return options.outputURL.value_or(defaultOutputURL(source, ".es"));
}

fs::path TranslationJob::defaultOutputURL(const fs::path& source, std::string_view suffix) {
    const std::string extension = source.has_extension() ? source.extension().string().substr(1) : "mkv";
    return source.parent_path() / (source.stem().string() + std::string(suffix) + "." + extension);
}

JobResult TranslationJob::run(const fs::path& source, const UpdateHandler& onUpdate,
                              const std::stop_token& stop) const {
    const auto start = std::chrono::steady_clock::now();
    const auto report = [&](JobStage stage, std::string detail,
                            std::optional<double> progress = std::nullopt) {
        onUpdate(JobUpdate{stage, std::move(detail), progress});
    };

    report(JobStage::analyzing, source.filename().string());
    // One listing of the source serves the choice of track, the mux plan, the mux and the
    // completeness check: the file is read, never written, by the job.
    const MediaProbe probed = ffmpeg_.probe(source, stop);
    const MediaInfo& info = probed.info;
    if (info.tracks.empty())
        throw JobError::noSubtitles();
    if (info.spanishStatus() == MediaInfo::SpanishStatus::full && !options_.force)
        throw JobError::alreadySpanish();
    const SubtitleTrack track = chooseTrack(info, options_);
    const fs::path output = outputURL(options_, source);
    if (SameFile::wouldReplace(output, source))
        throw JobError::sameInputOutput();
    requireWritableFolder(output);
    const OutputLock lock(output);
    if (!lock.held())
        throw JobError::outputBusy(output);
    StagedOutput::removeLeftovers(output);
    // The output's container must hold every stream before the translation is paid for.
    const MuxPlan plan = ffmpeg_.checkMux(probed, track.preferredExtension(), output, stop);

    const ScratchFolder work("doraviva-");
    report(JobStage::extracting, track.summary());
    const fs::path extracted = ffmpeg_.extract(track, source, work.path(), stop);
    auto document = loadDocument_(extracted, track.codec);
    auto reference = loadDocument_(extracted, track.codec);
    int removedDescriptions = 0;
    if (options_.stripSDH) {
        report(JobStage::stripping, "");
        const auto full = loadDocument_(extracted, track.codec);
        auto stripped = StripSDH::apply(*document, options_.stripParens);
        document = std::move(stripped.document);
        removedDescriptions = stripped.removed;
        StripSDH::verifySubset(*full, *document);
        reference = StripSDH::apply(*reference, options_.stripParens).document;
    }
    const auto texts = document->texts();

    report(JobStage::checking, backend_->label());
    backend_->preflight(stop);

    report(JobStage::translating, std::to_string(texts.size()) + " subtítulos", 0.0);
    const auto cache = options_.useCache
                           ? openCache(cacheDirectory_, source,
                                       backend_->label() + "|" + std::string(rawValue(options_.variant)))
                           : nullptr;
    const std::string sourceLanguage =
        track.language == Languages::unknown ? "inglés" : Languages::displayName(track.language);
    const Translator translator(backend_, sourceLanguage, options_.variant, options_.batchSize,
                                options_.contextLines, options_.concurrency, cache);
    TimeLeftEstimate timeLeft;
    auto translated = translator.translateAll(
        texts,
        [&](const TranslationProgress& progress) {
            timeLeft.record(progress, TimeLeftEstimate::Clock::now());
            report(JobStage::translating, progressDetail(progress, timeLeft), progress.fraction());
        },
        stop);

    report(JobStage::rebuilding, "");
    if (auto warning = removeControlCharacters(translated.translations))
        translated.warnings.push_back(std::move(*warning));
    document->setTexts(translated.translations);
    Subtitles::verifyTiming(*reference, *document);
    const fs::path rebuilt = work.path() / ("es" + document->fileExtension());
    Subtitles::write(document->render(), rebuilt);
    // The cue counts read only the small subtitle files, so they run while ffmpeg muxes.
    auto cueCheck = std::async(std::launch::async, [&] { requireEveryCue(ffmpeg_, *reference, rebuilt); });

    report(JobStage::muxing, output.filename().string());
    StagedOutput staged(output);
    staged.write([&](const fs::path& path) {
        ffmpeg_.mux(source, rebuilt, path, info.tracks.size(), plan,
                    {.language = "spa",
                     .title = options_.trackTitle,
                     .makeDefault = options_.makeDefault,
                     .forced = false},
                    stop);
    });
    cueCheck.get();
    report(JobStage::verifying, "");
    const MediaProbe final = ffmpeg_.probe(staged.path(), stop);
    requireEveryStream(probed.streams, plan, final.streams);
    // A stop that came while ffmpeg ran still keeps the earlier output: nothing is replaced.
    if (stop.stop_requested())
        throw CancellationError();
    staged.commit();
    report(JobStage::done, output.filename().string(), 1.0);

    auto warnings = translated.warnings;
    warnings.insert(warnings.end(), plan.warnings.begin(), plan.warnings.end());
    return JobResult{
        .outputURL = output,
        .translatedCount = static_cast<int>(document->texts().size()),
        .removedDescriptions = removedDescriptions,
        .failedLines = translated.progress.failed,
        .warnings = std::move(warnings),
        .elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        .finalTracks = final.info.tracks,
    };
}

} // namespace TalvoKit
