#include "TalvoKit/Job/TranslationJob.h"

#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TimeLeftEstimate.h"
#include "TalvoKit/Media/Languages.h"
#include "TalvoKit/Platform/ScratchFolder.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/StripSDH.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/TranslationCache.h"
#include "TalvoKit/Translate/Translator.h"

#include <algorithm>
#include <chrono>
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

/// The same file by name (after removing "." and ".." components) or, when the output already
/// exists, by identity: a link to the source must not be overwritten while ffmpeg reads it.
bool isSameFile(const fs::path& output, const fs::path& source) {
    if (fs::absolute(output).lexically_normal() == fs::absolute(source).lexically_normal())
        return true;
    std::error_code error;
    return fs::equivalent(output, source, error) && !error;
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
    const MediaInfo info = ffmpeg_.inspect(source, stop);
    if (info.tracks.empty())
        throw JobError::noSubtitles();
    if (info.spanishStatus() == MediaInfo::SpanishStatus::full && !options_.force)
        throw JobError::alreadySpanish();
    const SubtitleTrack track = chooseTrack(info, options_);
    const fs::path output = options_.outputURL.value_or(defaultOutputURL(source, ".es"));
    if (isSameFile(output, source))
        throw JobError::sameInputOutput();
    requireWritableFolder(output);
    // The output's container must hold every stream before the translation is paid for.
    const MuxPlan plan = ffmpeg_.checkMux(source, track.preferredExtension(), output, stop);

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
    const auto translated = translator.translateAll(
        texts,
        [&](const TranslationProgress& progress) {
            timeLeft.record(progress, TimeLeftEstimate::Clock::now());
            report(JobStage::translating, progressDetail(progress, timeLeft), progress.fraction());
        },
        stop);

    report(JobStage::rebuilding, "");
    document->setTexts(translated.translations);
    Subtitles::verifyTiming(*reference, *document);
    const fs::path rebuilt = work.path() / ("es" + document->fileExtension());
    Subtitles::write(document->render(), rebuilt);

    report(JobStage::muxing, output.filename().string());
    ffmpeg_.mux(source, rebuilt, output, info.tracks.size(),
                {.language = "spa",
                 .title = options_.trackTitle,
                 .makeDefault = options_.makeDefault,
                 .forced = false},
                stop);
    report(JobStage::verifying, "");
    const MediaInfo final = ffmpeg_.inspect(output, stop);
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
        .finalTracks = final.tracks,
    };
}

} // namespace TalvoKit
