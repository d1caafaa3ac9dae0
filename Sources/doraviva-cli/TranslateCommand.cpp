#include "doraviva-cli/TranslateCommand.h"

#include "DoravIVA/Model/Format.h"
#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Job/JobError.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "doraviva-cli/InterruptWatcher.h"
#include "doraviva-cli/JSONForm.h"
#include "doraviva-cli/OutputPlan.h"
#include "doraviva-cli/ProgressDisplay.h"
#include "doraviva-cli/TerminalText.h"
#include "doraviva-cli/ToolLocation.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <iostream>

namespace DoravIVA {
namespace fs = std::filesystem;
using nlohmann::json;
using namespace TalvoKit;

namespace {

using TerminalText::shown;

/// What the pipe's messages call the file they read.
constexpr const char* standardInput = "entrada estándar";

/// The status of a run whose outputs were all written: 3 when some line stayed in English.
int writtenStatus(const JobResult& result) {
    return result.failedLines > 0 ? TranslateCommand::untranslatedStatus : 0;
}

void printResult(std::ostream& out, const JobResult& result) {
    out << (result.outputPath.empty() ? std::string("salida estándar") : shown(result.outputPath.string()))
        << "\n"
        << "  Subtítulos: " << result.translatedCount
        << "  ·  Descripciones quitadas: " << result.removedDescriptions
        << "  ·  Sin traducir: " << result.failedLines << "\n"
        << "  Listo en " << Format::elapsed(result.elapsed) << "\n";
    if (!result.warnings.empty()) {
        out << "  Avisos:\n";
        for (const auto& warning : result.warnings)
            out << "    " << shown(warning) << "\n";
    }
}

/// The job's refusals name controls of the application; here the user has flags instead, which
/// the line after the message names.
std::string commandLineAdvice(const std::exception& error, const fs::path& video) {
    const auto* refusal = dynamic_cast<const JobError*>(&error);
    if (refusal == nullptr)
        return {};
    switch (refusal->kind()) {
    case JobError::Kind::alreadySpanish:
        return "En la línea de comandos: agregá --force.";
    case JobError::Kind::noSourceTrack:
        return "En la línea de comandos: elegí la pista con --track N («doraviva-cli tracks " +
               video.string() + "» las lista).";
    default:
        return {};
    }
}

json resultJSON(const fs::path& source, const JobResult& result) {
    json tracks = json::array();
    for (const auto& track : result.finalTracks)
        tracks.push_back(JSONForm::track(track));
    return {{"source", source.string()},
            {"ok", true},
            {"outputURL", result.outputPath.string()},
            {"translatedCount", result.translatedCount},
            {"removedDescriptions", result.removedDescriptions},
            {"failedLines", result.failedLines},
            {"echoedLines", result.echoedLines},
            {"warnings", result.warnings},
            {"elapsed", result.elapsed},
            {"finalTracks", tracks}};
}

} // namespace

TranslateCommand::TranslateCommand(CLI::App& app) {
    auto* command =
        app.add_subcommand("translate", "Agrega una pista de subtítulos en español a cada video.");
    command
        ->add_option("FILE", videos_,
                     "Videos o archivos de subtítulos (.srt, .ass, .ssa); «-» traduce la entrada estándar")
        ->required();
    command->add_option("--variant", variant_, "Variante del español")
        ->check(CLI::IsMember({"neutro", "rioplatense", "latino", "espana"}));
    command->add_flag("--strip-sdh", stripSDH_, "Quitar descripciones de sonido y nombres de quien habla");
    command->add_flag("--keep-parens", keepParens_,
                      "Al quitar descripciones, conservar lo que va entre paréntesis");
    command->add_flag("--default-track", defaultTrack_, "Hacer de la pista nueva la predeterminada");
    command->add_option("--title", title_, "Título de la pista nueva");
    command->add_option("--batch-size", batchSize_, "Subtítulos por pedido al motor");
    command->add_option("--concurrency", concurrency_, "Pedidos simultáneos");
    command->add_option("--context-lines", contextLines_,
                        "Subtítulos anteriores que se mandan como contexto");
    command->add_flag("--no-cache", noCache_, "No usar la caché de traducciones");
    command->add_option("--output", output_, "Archivo de salida (solo con un archivo)");
    command->add_flag("--sidecar", sidecar_,
                      "Escribir la pista como archivo de subtítulos junto al video, sin copiar el video");
    command
        ->add_option("--format", format_, "Formato de la entrada estándar (por omisión, según el contenido)")
        ->check(CLI::IsMember({"srt", "ass"}));
    command->add_option("--track", track_, "Índice de la pista a traducir");
    command->add_flag("--force", force_, "Traducir aunque ya haya subtítulos en español");
    command->add_option("--from", from_, "Idioma de origen");
    engine_ = std::make_unique<EngineOptions>(*command);
    command->add_flag("--json", json_, "Un objeto JSON por archivo (con failedLines y echoedLines)");
    command->footer("Estado de salida: 0 si todo quedó traducido; 3 si se escribió la salida pero alguna "
                    "línea quedó en inglés; 1 si algún archivo falló; 2 si los argumentos no sirven.");
    command->callback([this] {
        if (output_ && videos_.size() != 1)
            throw CLI::ValidationError("--output", "solo se puede usar con un único archivo");
        const bool pipe = std::find(videos_.begin(), videos_.end(), "-") != videos_.end();
        if (pipe && videos_.size() != 1)
            throw CLI::ValidationError("-", "la entrada estándar se traduce sola, sin otros archivos");
        if (pipe && (output_ || json_))
            throw CLI::ValidationError(
                "-", "la traducción sale por la salida estándar; no lleva --output ni --json");
        if (format_ && !pipe)
            throw CLI::ValidationError("--format",
                                       "solo se usa con «-»; un archivo dice su formato por su nombre");
    });
}

JobOptions TranslateCommand::jobOptions(const Preferences& preferences) const {
    // Each flag given is laid over its stored setting; the rest keep what the settings say.
    JobOptions options = preferences.makeJobOptions(output_, track_, force_);
    options.sourceLanguage = from_.value_or(options.sourceLanguage);
    options.contextLines = contextLines_.value_or(options.contextLines);
    if (variant_)
        options.variant = spanishVariantFromRaw(*variant_).value_or(options.variant);
    options.stripSDH = stripSDH_.value_or(options.stripSDH);
    if (keepParens_)
        options.stripParens = !*keepParens_;
    options.makeDefault = defaultTrack_.value_or(options.makeDefault);
    options.trackTitle = title_.value_or(options.trackTitle);
    options.batchSize = batchSize_.value_or(options.batchSize);
    options.concurrency = concurrency_.value_or(options.concurrency);
    if (noCache_)
        options.useCache = !*noCache_;
    options.sidecar = sidecar_.value_or(options.sidecar);
    return options;
}

int TranslateCommand::run(InterruptWatcher& interrupts, const std::stop_token& stop) const {
    int status = 0;
    // Read-only here: the command line never writes the settings it shares with the application.
    const Preferences preferences;
    std::shared_ptr<const TranslationBackend> backend;
    try {
        // A missing key or model is told once, before any file is touched.
        backend = engine_->configuration(preferences).makeBackend();
    } catch (const std::exception& error) {
        std::cerr << shown(error.what()) << "\n";
        return 1;
    }
    const auto options = jobOptions(preferences);
    // Reading the cache folder creates it; without the cache nothing may appear on disk.
    const auto cache = options.useCache ? Preferences::cacheDirectory() : std::filesystem::path();
    // Subtitle files do not need ffmpeg: where it is found, ffprobe reads their written output
    // back as a player would, and where it is not, our own reader's proof stands alone.
    std::optional<std::optional<FFmpeg>> tools;
    const auto toolsFor = [&tools](const fs::path& source) {
        if (!tools)
            tools = locateTools();
        if (TranslationJob::isSubtitleFile(source) || source == "-")
            return tools->value_or(FFmpeg{});
        return requireTools(*tools);
    };
    if (videos_ == std::vector<fs::path>{"-"})
        return runPipe(TranslationJob(toolsFor("-"), backend, options, cache), interrupts, stop);
    // Every output is known before the first job writes anything.
    const OutputPlan plan(videos_,
                          [&](const fs::path& video) { return TranslationJob::outputPath(options, video); });
    for (const auto& message : plan.messages())
        if (!json_)
            std::cerr << message << "\n";
    for (std::size_t i = 0; i < videos_.size(); ++i)
        if (const auto& refusal = plan.refusal(i)) {
            status = 1;
            if (json_)
                std::cout << JSONForm::line(
                                 {{"source", videos_[i].string()}, {"ok", false}, {"error", *refusal}})
                          << "\n";
        }
    std::cout.flush();
    for (std::size_t i = 0; i < videos_.size(); ++i) {
        if (plan.refusal(i))
            continue;
        const auto& video = videos_[i];
        ProgressDisplay progress(stderr);
        try {
            const TranslationJob job(toolsFor(video), backend, options, cache);
            const auto result = job.run(
                video, [&](const JobUpdate& update) { progress.show(update); }, stop);
            progress.finish();
            if (json_)
                std::cout << JSONForm::line(resultJSON(video, result)) << "\n";
            else
                printResult(std::cout, result);
            if (status == 0)
                status = writtenStatus(result);
        } catch (const std::exception& error) {
            progress.finish();
            if (interrupts.outputClosed())
                return 1; // nobody reads us any more: nothing to say, and nowhere to say it
            const bool cancelled = interrupts.interrupted();
            const std::string message = cancelled ? CancellationError().what() : error.what();
            if (json_)
                std::cout << JSONForm::line({{"source", video.string()}, {"ok", false}, {"error", message}})
                          << "\n";
            std::cerr << shown(video.string()) << ": " << shown(message) << "\n";
            if (const std::string advice = cancelled ? std::string() : commandLineAdvice(error, video);
                !advice.empty())
                std::cerr << shown(advice) << "\n";
            status = 1;
            if (cancelled)
                return status;
        }
        interrupts.flushOutput();
        if (interrupts.interrupted())
            return 1;
    }
    return status;
}

int TranslateCommand::runPipe(const TranslationJob& job, InterruptWatcher& interrupts,
                              const std::stop_token& stop) const {
    ProgressDisplay progress(stderr);
    try {
        const auto format = format_ ? subtitleFormatFromRaw(*format_) : std::nullopt;
        const auto result = job.run(
            std::cin, std::cout, format, [&](const JobUpdate& update) { progress.show(update); }, stop);
        progress.finish();
        printResult(std::cerr, result);
        interrupts.flushOutput();
        return interrupts.interrupted() ? 1 : writtenStatus(result);
    } catch (const std::exception& error) {
        progress.finish();
        if (interrupts.outputClosed())
            return 1; // nobody reads us any more: nothing to say, and nowhere to say it
        const bool cancelled = interrupts.interrupted();
        std::cerr << standardInput << ": " << shown(cancelled ? CancellationError().what() : error.what())
                  << "\n";
        return 1;
    }
}

} // namespace DoravIVA
