#include "doraviva-cli/TranslateCommand.h"

#include "DoravIVA/Model/Format.h"
#include "DoravIVA/Model/Preferences.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Error.h"
#include "TalvoKit/Platform/FileFailure.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Translate/Engines/Provider.h"
#include "TalvoKit/Translate/GlossaryFile.h"
#include "doraviva-cli/CommandLineAdvice.h"
#include "doraviva-cli/InterruptWatcher.h"
#include "doraviva-cli/JSONForm.h"
#include "doraviva-cli/OutputPlan.h"
#include "doraviva-cli/ProgressDisplay.h"
#include "doraviva-cli/SpanishCommandLine.h"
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
    out << (result.outputPath.empty() ? std::string("salida estándar")
                                      : TerminalText::name(result.outputPath.string()))
        << "\n"
        << "  Subtítulos: " << result.translatedCount
        << "  ·  Descripciones quitadas: " << result.removedDescriptions
        << "  ·  Sin traducir: " << result.failedLines;
    if (result.fastCues > 0)
        out << "  ·  Muy rápidos para leer: " << result.fastCues;
    out << "\n"
        << "  Listo en " << Format::elapsed(result.elapsed) << "\n";
    if (!result.tokens.empty())
        out << "  " << result.tokens.described() << "\n";
    if (!result.warnings.empty()) {
        out << "  Avisos:\n";
        for (const auto& warning : result.warnings)
            out << "    " << shown(warning) << "\n";
    }
}

json resultJSON(const fs::path& source, const JobResult& result) {
    json tracks = json::array();
    for (const auto& track : result.finalTracks)
        tracks.push_back(JSONForm::track(track));
    json form = {{"ok", true},
                 {"translatedCount", result.translatedCount},
                 {"removedDescriptions", result.removedDescriptions},
                 {"failedLines", result.failedLines},
                 {"echoedLines", result.echoedLines},
                 {"failedLineNumbers", result.failedLineNumbers},
                 {"echoedLineNumbers", result.echoedLineNumbers},
                 {"fastCues", result.fastCues},
                 {"warnings", result.warnings},
                 {"elapsed", result.elapsed},
                 {"tokens",
                  {{"input", result.tokens.input},
                   {"output", result.tokens.output},
                   {"cachedInput", result.tokens.cachedInput}}},
                 {"finalTracks", tracks}};
    // Answers whose cost the service reported in a form no count can have.
    if (result.tokens.uncounted > 0)
        form["tokens"]["uncounted"] = result.tokens.uncounted;
    JSONForm::putPath(form, "source", source);
    // Scripts read the output under the key it has always had.
    JSONForm::putPath(form, "outputURL", result.outputPath);
    return form;
}

/// The line that tells a script one file failed.
json failureJSON(const fs::path& source, const std::string& message) {
    json form = {{"ok", false}, {"error", message}};
    JSONForm::putPath(form, "source", source);
    return form;
}

json estimateJSON(const TokenEstimate& estimate) {
    return {{"requests", estimate.requests},
            {"texts", estimate.texts},
            {"cached", estimate.cached},
            {"inputTokens", estimate.tokens.input},
            {"outputTokens", estimate.tokens.output}};
}

} // namespace

TranslateCommand::TranslateCommand(CLI::App& app) {
    auto* command =
        app.add_subcommand("translate", "Agrega una pista de subtítulos en español a cada video.");
    command
        ->add_option("ARCHIVO", videos_,
                     "Videos o archivos de subtítulos (.srt, .ass, .ssa); «-» traduce la entrada estándar")
        ->required();
    command->add_option("--variant", variant_, "Variante del español")
        ->check(SpanishCommandLine::oneOf({"neutro", "rioplatense", "latino", "espana"}));
    command->add_flag("--strip-sdh", stripSDH_, "Quitar descripciones de sonido y nombres de quien habla");
    command->add_flag("--keep-parens", keepParens_,
                      "Al quitar descripciones, conservar lo que va entre paréntesis");
    command->add_flag("--default-track,!--no-default-track", defaultTrack_,
                      "Hacer (o no) de la pista nueva la predeterminada");
    command->add_option("--title", title_, "Título de la pista nueva");
    command->add_option("--batch-size", batchSize_, "Subtítulos por pedido al motor");
    command
        ->add_option("--concurrency", concurrency_,
                     "Pedidos simultáneos (de 1 a " + std::to_string(JobOptions::maxConcurrency) + ")")
        ->check(SpanishCommandLine::between(1, JobOptions::maxConcurrency));
    command->add_option("--context-lines", contextLines_,
                        "Subtítulos anteriores que se mandan como contexto");
    command->add_flag("--no-cache", noCache_, "No usar la caché de traducciones");
    command->add_option("--output", output_, "Archivo de salida (solo con un archivo)");
    command->add_flag("--sidecar", sidecar_,
                      "Escribir la pista como archivo de subtítulos junto al video, sin copiar el video");
    command
        ->add_option("--format", format_, "Formato de la entrada estándar (por omisión, según el contenido)")
        ->check(SpanishCommandLine::oneOf({"srt", "ass"}));
    command->add_option("--encoding", encoding_,
                        "Codificación de un archivo de subtítulos que no es UTF-8 (windows-1252, GB18030…)");
    command->add_flag("--keep-breaks", keepBreaks_, "Dejar los saltos de línea como los escribió el motor");
    command->add_option("--max-line", maxLine_, "Caracteres por línea (de 10 a 200; por omisión, 42)")
        ->check(SpanishCommandLine::between(10, 200));
    command->add_option("--max-lines", maxLines_, "Líneas por subtítulo (de 1 a 10; por omisión, 2)")
        ->check(SpanishCommandLine::between(1, 10));
    command->add_flag("--condense", condense_,
                      "Pedir al motor que acorte los subtítulos demasiado rápidos para leer");
    command->add_flag("--estimate", estimate_,
                      "Solo calcular los pedidos y los tokens que mandaría la traducción, sin mandar nada");
    command->add_option("--track", track_, "Índice de la pista a traducir");
    command->add_flag("--force", force_, "Traducir aunque ya haya subtítulos en español");
    command->add_flag("--overwrite", overwrite_,
                      "Reemplazar un archivo que ya exista con el nombre de la salida");
    command->add_option("--from", from_, "Idioma de origen");
    command->add_option("--glossary", glossary_,
                        "Glosario TSV (original, tabulador, traducción); va antes que el de la carpeta");
    auto* brief = command->add_flag("--brief", brief_,
                                    "Antes de traducir, pedir al motor los personajes, términos y sinopsis");
    command
        ->add_flag_function(
            "--no-brief", [this](std::int64_t /*count*/) { brief_ = false; }, "No pedir ese resumen")
        ->excludes(brief);
    command->add_option(
        "--instructions", instructions_,
        "Indicaciones propias para el traductor (TEXTO, o @ARCHIVO para leerlas de un archivo)");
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
        if (pipe && estimate_)
            throw CLI::ValidationError("--estimate",
                                       "se calcula sobre archivos, no sobre la entrada estándar");
        if (format_ && !pipe)
            throw CLI::ValidationError("--format",
                                       "solo se usa con «-»; un archivo dice su formato por su nombre");
    });
}

std::optional<std::string> TranslateCommand::instructions() const {
    if (!instructions_ || !instructions_->starts_with("@"))
        return instructions_;
    const fs::path file = instructions_->substr(1);
    try {
        auto text = Files::readAll(file);
        if (!Text::isUTF8(text))
            throw Error("no es texto UTF-8");
        return text;
    } catch (const std::exception& error) {
        throw Error("No pude leer las indicaciones «" + file.string() + "»: " + error.what());
    }
}

JobOptions TranslateCommand::jobOptions(const Preferences& preferences, const Provider& provider) const {
    // Each flag given is laid over its stored setting; the rest keep what the settings say.
    JobOptions options = preferences.makeJobOptions(output_, track_, force_);
    options.brief =
        brief_.value_or(preferences.briefChoice().value_or(Preferences::briefByDefault(provider)));
    options.glossaryFile = glossary_;
    options.instructions = instructions();
    options.encoding = encoding_;
    options.overwrite = overwrite_;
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
    if (keepBreaks_)
        options.rebreakLines = !*keepBreaks_;
    options.lineLimits.maxLineLength = maxLine_.value_or(options.lineLimits.maxLineLength);
    options.lineLimits.maxLines = maxLines_.value_or(options.lineLimits.maxLines);
    options.condense = condense_.value_or(options.condense);
    return options;
}

int TranslateCommand::run(InterruptWatcher& interrupts, const std::stop_token& stop) const {
    int status = 0;
    // Read-only here: the command line never writes the settings it shares with the application.
    const Preferences preferences;
    std::shared_ptr<const TranslationBackend> backend;
    JobOptions options;
    try {
        // A missing key or model, or a glossary or instructions that cannot be read, is told
        // once, before any file is touched.
        const auto configuration = engine_->configuration(preferences);
        backend = configuration.makeBackend();
        options = jobOptions(preferences, configuration.provider);
        if (options.glossaryFile)
            GlossaryFile::read(*options.glossaryFile);
    } catch (const std::exception& error) {
        std::cerr << shown(error.what()) << "\n";
        return 1;
    }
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
    if (estimate_)
        return runEstimate(
            [&](const fs::path& source) { return TranslationJob(toolsFor(source), backend, options, cache); },
            stop);
    if (videos_ == std::vector<fs::path>{"-"})
        return runPipe(TranslationJob(toolsFor("-"), backend, options, cache), interrupts, stop);
    // Every output is known before the first job writes anything.
    const OutputPlan plan(videos_,
                          [&](const fs::path& video) { return TranslationJob::outputPaths(options, video); });
    for (const auto& message : plan.messages())
        if (!json_)
            std::cerr << message << "\n";
    for (std::size_t i = 0; i < videos_.size(); ++i)
        if (const auto& refusal = plan.refusal(i)) {
            status = 1;
            if (json_)
                std::cout << JSONForm::line(failureJSON(videos_[i], *refusal)) << "\n";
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
            reportFailure(video, error, cancelled);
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

void TranslateCommand::reportFailure(const fs::path& video, const std::exception& error,
                                     bool cancelled) const {
    const std::string message = cancelled ? CancellationError().what() : FileFailure::describe(error);
    if (json_)
        std::cout << JSONForm::line(failureJSON(video, message)) << "\n";
    std::cerr << TerminalText::name(video.string()) << ": " << shown(message) << "\n";
    if (const std::string advice = cancelled ? std::string() : CommandLineAdvice::forError(error, video);
        !advice.empty())
        std::cerr << shown(advice) << "\n";
}

int TranslateCommand::runEstimate(const std::function<TranslationJob(const fs::path&)>& jobFor,
                                  const std::stop_token& stop) const {
    int status = 0;
    TokenEstimate total;
    for (const auto& source : videos_) {
        try {
            const TokenEstimate estimate = jobFor(source).estimate(source, stop);
            total += estimate;
            if (json_)
                std::cout << JSONForm::line({{"source", source.string()},
                                             {"ok", true},
                                             {"estimate", estimateJSON(estimate)}})
                          << "\n";
            else
                std::cout << shown(source.string()) << "\n  " << estimate.described() << "\n";
        } catch (const std::exception& error) {
            if (stop.stop_requested())
                return 1;
            if (json_)
                std::cout << JSONForm::line(
                                 {{"source", source.string()}, {"ok", false}, {"error", error.what()}})
                          << "\n";
            std::cerr << shown(source.string()) << ": " << shown(error.what()) << "\n";
            status = 1;
        }
    }
    if (!json_ && videos_.size() > 1)
        std::cout << "Total\n  " << total.described() << "\n";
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
        // A reader gone before the translation was written shows only as the failed write.
        interrupts.flushOutput();
        if (interrupts.outputClosed())
            return 1; // nobody reads us any more: nothing to say, and nowhere to say it
        const bool cancelled = interrupts.interrupted();
        std::cerr << standardInput << ": "
                  << shown(cancelled ? CancellationError().what() : FileFailure::describe(error)) << "\n";
        if (const std::string advice = cancelled ? std::string() : CommandLineAdvice::forError(error, "-");
            !advice.empty())
            std::cerr << shown(advice) << "\n";
        return 1;
    }
}

} // namespace DoravIVA
