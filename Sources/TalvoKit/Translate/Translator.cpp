#include "TalvoKit/Translate/Translator.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <thread>

namespace TalvoKit {

/// What the batches of one run share: the counters and the warnings, each change made under one
/// mutex, plus the run's fixed system text and stop token.
class TranslatorState {
public:
    TranslatorState(std::string system, std::stop_token stop)
        : system(std::move(system)), stop(std::move(stop)) {}

    const std::string system;
    const std::stop_token stop;

    void addWarning(std::string warning) {
        std::lock_guard lock(mutex_);
        warnings_.push_back(std::move(warning));
    }
    void settle(int done, int failed) {
        std::lock_guard lock(mutex_);
        progress_.done += done;
        progress_.failed += failed;
    }
    void setProgress(const TranslationProgress& progress) {
        std::lock_guard lock(mutex_);
        progress_ = progress;
    }
    TranslationProgress progress() const {
        std::lock_guard lock(mutex_);
        return progress_;
    }
    std::vector<std::string> takeWarnings() {
        std::lock_guard lock(mutex_);
        return std::move(warnings_);
    }

private:
    mutable std::mutex mutex_;
    TranslationProgress progress_;
    std::vector<std::string> warnings_;
};

namespace {

const Regex& placeholderRegex() {
    static const Regex pattern(AssText::placeholderPattern);
    return pattern;
}

/// A text that is nothing but placeholders, blanks, symbols and punctuation has nothing to
/// translate.
bool needsTranslation(const std::string& text) {
    return Text::containsLetterOrMark(placeholderRegex().replaceAll(text, std::string_view{}));
}

std::set<std::string> placeholdersIn(const std::string& text) {
    std::set<std::string> found;
    for (const auto& match : placeholderRegex().allMatches(text))
        found.emplace(match.text());
    return found;
}

} // namespace

Translator::Translator(std::shared_ptr<const TranslationBackend> backend, std::string sourceLanguage,
                       SpanishVariant variant, int batchSize, int contextLines, int concurrency,
                       std::shared_ptr<TranslationCache> cache)
    : backend_(std::move(backend)), sourceLanguage_(std::move(sourceLanguage)), variant_(variant),
      batchSize_(std::max(batchSize, 1)), contextLines_(std::max(contextLines, 0)),
      concurrency_(std::max(concurrency, 1)), cache_(std::move(cache)) {}

std::string Translator::systemPrompt() const {
    // Long lines are written as adjacent literals; each element is one line of the prompt.
    // NOLINTBEGIN(bugprone-suspicious-missing-comma)
    const std::vector<std::string> lines = {
        "Sos un traductor profesional de subtítulos para cine y series. Traducís del " + sourceLanguage_ +
            " al español.",
        "",
        "Recibís bloques numerados con marcadores de la forma #@#N#@#. Cada bloque es un subtítulo que aparece en pantalla durante un tiempo fijo.",
        "",
        "REGLAS ABSOLUTAS:",
        "1. Devolvé EXACTAMENTE la misma cantidad de bloques, con los mismos marcadores #@#N#@# en el mismo orden, cada marcador solo en su propia línea.",
        "2. No fusiones ni dividas bloques. El bloque N traducido corresponde uno a uno con el bloque N original, porque cada uno tiene su propio timestamp.",
        "3. Conservá los saltos de línea internos de cada bloque.",
        "4. Conservá tal cual, sin traducir ni reordenar, cualquier marca de la forma ⟪0⟫, ⟪1⟫, etc. Son etiquetas de formato y deben quedar en la misma posición relativa al texto que envuelven.",
        "5. Conservá las etiquetas HTML (<i>, </i>, <b>, <font ...>) y los guiones de diálogo iniciales.",
        "6. Si un bloque es una descripción de sonido entre corchetes ([música tensa], [ladra]) o una etiqueta de hablante ([JUAN]), traducila también, manteniendo los corchetes.",
        "7. No agregues comentarios, encabezados, explicaciones ni comillas. Solo los bloques traducidos.",
        "",
        "CRITERIO DE TRADUCCIÓN:",
        "- Registro: " + std::string(registerText(variant_)) + ".",
        "- Natural y hablado, no literal. Que suene a doblaje bien hecho.",
        "- Breve: un subtítulo se lee en pocos segundos. No alargues.",
        "- Mantené el tono (formal/informal, insultos, humor, jerga técnica).",
        "- Nombres propios, marcas y siglas no se traducen.",
        "- Si un bloque ya está en español, devolvelo igual.",
    };
    // NOLINTEND(bugprone-suspicious-missing-comma)
    return Text::joined(lines, "\n");
}

std::string Translator::prompt(const std::vector<std::string>& texts,
                               const std::vector<std::size_t>& indices) const {
    if (indices.empty())
        throw std::invalid_argument("a prompt needs at least one text");
    const std::size_t n = indices.size();
    const std::size_t first = indices.front();
    const std::size_t contextBegin = first - std::min(first, static_cast<std::size_t>(contextLines_));

    std::vector<std::string> parts;
    if (contextBegin < first) {
        std::string context =
            "CONTEXTO PREVIO (líneas anteriores en el idioma original; NO las traduzcas ni las incluyas en la respuesta, son solo para que entiendas la escena):\n";
        for (std::size_t i = contextBegin; i < first; ++i) {
            context += BlockProtocol::protectedText(texts[i]);
            context += '\n';
        }
        parts.push_back(std::move(context));
    }
    parts.push_back("Traducí los siguientes " + std::to_string(n) + " bloques. Devolvé los " +
                    std::to_string(n) + " bloques con sus marcadores #@#N#@#, nada más.\n");

    std::vector<std::pair<long long, std::string>> blocks;
    blocks.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        blocks.emplace_back(static_cast<long long>(k + 1), texts.at(indices[k]));
    parts.push_back(std::string(BlockProtocol::header) + "\n" + BlockProtocol::build(blocks));
    return Text::joined(parts, "\n");
}

void Translator::checkPlaceholders(const std::string& original, const std::string& translated,
                                   TranslatorState& state) {
    const auto source = placeholdersIn(original);
    if (source.empty())
        return;
    const auto kept = placeholdersIn(translated);
    std::vector<std::string> missing; // std::set iterates in plain byte order: ⟪10⟫ before ⟪2⟫
    std::set_difference(source.begin(), source.end(), kept.begin(), kept.end(), std::back_inserter(missing));
    if (missing.empty())
        return;
    std::string excerpt = Text::graphemePrefix(original, 40);
    std::replace(excerpt.begin(), excerpt.end(), '\n', ' ');
    state.addWarning("Se perdieron etiquetas de estilo " + Text::bracketList(missing) + " en: " + excerpt);
}

std::vector<std::string> Translator::runBatch(const std::vector<std::string>& texts,
                                              const std::vector<std::size_t>& indices, TranslatorState& state,
                                              int depth) const {
    if (indices.empty())
        return {};
    // After a stop no new request goes out; the halves of a split would otherwise keep asking.
    if (state.stop.stop_requested())
        throw CancellationError();

    const std::size_t n = indices.size();
    std::optional<TranslationError> passing;
    try {
        const std::string answer = backend_->complete(state.system, prompt(texts, indices), state.stop);
        auto blocks = BlockProtocol::split(answer);
        const bool exact = blocks.size() == n && blocks.begin()->first == 1 &&
                           blocks.rbegin()->first == static_cast<long long>(n);
        if (exact) {
            std::vector<std::string> output;
            output.reserve(n);
            for (std::size_t k = 0; k < n; ++k) {
                const std::string& source = texts[indices[k]];
                std::string& translation = blocks[static_cast<long long>(k + 1)];
                checkPlaceholders(source, translation, state);
                if (cache_)
                    cache_->put(source, translation);
                output.push_back(std::move(translation));
            }
            if (depth == 0 && cache_)
                cache_->flush();
            state.settle(static_cast<int>(n), 0);
            return output;
        }
        passing.emplace("faltan o sobran bloques (esperados " + std::to_string(n) + ", recibidos " +
                            std::to_string(blocks.size()) + ")",
                        false);
    } catch (const TranslationError& error) {
        if (error.fatal())
            throw TranslationError(error.message(), true);
        passing.emplace(error);
    }

    if (n > 1) {
        state.addWarning("Lote de " + std::to_string(n) + " reintentado en dos mitades (" +
                         passing->message() + ")");
        const auto middle = indices.begin() + static_cast<std::ptrdiff_t>(n / 2);
        auto output = runBatch(texts, std::vector<std::size_t>(indices.begin(), middle), state, depth + 1);
        auto second = runBatch(texts, std::vector<std::size_t>(middle, indices.end()), state, depth + 1);
        output.insert(output.end(), std::make_move_iterator(second.begin()),
                      std::make_move_iterator(second.end()));
        return output;
    }
    state.addWarning("Línea " + std::to_string(indices.front() + 1) + " sin traducir (" + passing->message() +
                     ")");
    state.settle(1, 1);
    return {texts[indices.front()]};
}

Translator::Result Translator::translateAll(const std::vector<std::string>& texts,
                                            const std::function<void(const TranslationProgress&)>& onProgress,
                                            const std::stop_token& stop) const {
    std::vector<std::optional<std::string>> slots(texts.size());
    std::vector<std::size_t> pending;
    int cacheHits = 0;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!needsTranslation(texts[i])) {
            slots[i] = texts[i];
        } else if (auto hit = cache_ ? cache_->get(texts[i]) : std::nullopt) {
            slots[i] = std::move(*hit);
            ++cacheHits;
        } else {
            pending.push_back(i);
        }
    }

    // The batches run under a stop source of their own, so that a failed batch can stop its
    // siblings; the caller's stop reaches it through the callback.
    std::stop_source groupStop;
    const std::stop_callback forwardStop(stop, [&groupStop] { groupStop.request_stop(); });

    TranslatorState state(systemPrompt(), groupStop.get_token());
    const int total = static_cast<int>(texts.size());
    state.setProgress(
        {.total = total, .done = total - static_cast<int>(pending.size()), .cached = cacheHits, .failed = 0});
    onProgress(state.progress());

    std::vector<std::vector<std::size_t>> batches;
    for (std::size_t start = 0; start < pending.size(); start += static_cast<std::size_t>(batchSize_)) {
        const auto end = std::min(pending.size(), start + static_cast<std::size_t>(batchSize_));
        batches.emplace_back(pending.begin() + static_cast<std::ptrdiff_t>(start),
                             pending.begin() + static_cast<std::ptrdiff_t>(end));
    }

    if (!batches.empty()) {
        struct Finished {
            std::size_t batch;
            std::vector<std::string> texts;
            std::exception_ptr error;
        };
        std::mutex mutex;
        std::condition_variable_any finishedSignal;
        std::deque<Finished> finished;
        std::atomic<std::size_t> nextBatch{0};

        const auto work = [&] {
            // Batches are taken in order; after a stop no worker takes another.
            while (!groupStop.stop_requested()) {
                const std::size_t batch = nextBatch.fetch_add(1);
                if (batch >= batches.size())
                    return;
                Finished outcome{batch, {}, nullptr};
                try {
                    outcome.texts = runBatch(texts, batches[batch], state, 0);
                } catch (...) {
                    outcome.error = std::current_exception();
                }
                const bool failed = outcome.error != nullptr;
                {
                    std::lock_guard lock(mutex);
                    finished.push_back(std::move(outcome));
                }
                finishedSignal.notify_one();
                // Stopping only after the failure is queued keeps it ahead of the cancellations
                // that the stop causes in the sibling batches.
                if (failed)
                    groupStop.request_stop();
            }
        };

        std::exception_ptr failure;
        std::size_t received = 0;
        {
            std::vector<std::jthread> workers;
            // Runs before the workers are joined, also when onProgress throws: no worker takes
            // another batch once this scope is being left.
            struct StopOnExit {
                std::stop_source& source;
                ~StopOnExit() { source.request_stop(); }
            };
            const StopOnExit stopOnExit{groupStop};
            const auto workerCount = std::min(batches.size(), static_cast<std::size_t>(concurrency_));
            workers.reserve(workerCount);
            for (std::size_t w = 0; w < workerCount; ++w)
                workers.emplace_back(work);

            for (; received < batches.size(); ++received) {
                std::unique_lock lock(mutex);
                if (!finishedSignal.wait(lock, groupStop.get_token(), [&] { return !finished.empty(); }))
                    break; // stopped by the caller
                Finished outcome = std::move(finished.front());
                finished.pop_front();
                lock.unlock();
                if (outcome.error) {
                    failure = outcome.error;
                    break;
                }
                for (std::size_t k = 0; k < outcome.texts.size(); ++k)
                    slots[batches[outcome.batch][k]] = std::move(outcome.texts[k]);
                onProgress(state.progress());
            }
        } // stops and joins every worker

        if (received < batches.size()) {
            // A batch that failed while the caller was stopping most likely failed of the stop.
            if (stop.stop_requested() || !failure)
                throw CancellationError();
            std::rethrow_exception(failure);
        }
    }

    if (cache_)
        cache_->flush();

    Result result;
    result.translations.reserve(texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (slots[i])
            result.translations.push_back(std::move(*slots[i]));
        else
            result.translations.push_back(texts[i]);
    }
    result.warnings = state.takeWarnings();
    result.progress = state.progress();
    return result;
}

} // namespace TalvoKit
