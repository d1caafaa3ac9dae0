#include "TalvoKit/Translate/Translator.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Translate/AnswerCheck.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/BlockText.h"
#include "TalvoKit/Translate/ComparableText.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/RepeatedTranslation.h"
#include "TalvoKit/Translate/RequestPool.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

namespace TalvoKit {

/// The record of one run, kept by the thread that runs it: a slot per text, which lines came
/// back once in English, the counters and the warnings in the order they arose.
class TranslatorState {
public:
    explicit TranslatorState(const std::vector<std::string>& texts)
        : texts(texts), slots(texts.size()), filled(texts.size(), false), echoed(texts.size(), false),
          runaway(texts.size(), false), inFlight(texts.size(), 0) {}

    /// Puts a text's translation in its slot. The slots become the run's translations: a film of
    /// a million lines then holds one vector of them, not a second one while handing them over.
    void fill(std::size_t position, std::string translation) {
        slots[position] = std::move(translation);
        filled[position] = true;
    }

    const std::vector<std::string>& texts;
    std::vector<std::string> slots;
    std::vector<bool> filled;
    std::vector<bool> echoed;
    /// Lines whose block came back once far longer than the line.
    std::vector<bool> runaway;
    /// Lines given up or left in English, in the order it happened.
    std::vector<std::size_t> untranslated;
    /// Of them, those the model gave back in English again.
    std::vector<std::size_t> leftInEnglish;
    /// Per line, how many requests that carry it are out.
    std::vector<int> inFlight;
    /// Answers that wait for lines before their batch, out in other requests, to be settled, so
    /// that their first block can be compared with those lines' translations.
    std::deque<std::pair<BatchPlan::Batch, AnswerCheck>> parked;
    TranslationProgress progress;
    std::vector<std::string> warnings;
    /// Requests given up with a passing failure since the last answer that brought a line.
    int failuresInARow = 0;
    /// The reason of the latest request given up; empty when none was.
    std::string lastFailure;
    /// When the longest pause for the service ends, while one lasts.
    std::optional<std::chrono::steady_clock::time_point> waitEnds;
};

namespace {

const Regex& placeholderRegex() {
    static const Regex pattern(AssText::placeholderPattern);
    return pattern;
}

/// A text that is nothing but placeholders, blanks, symbols and punctuation has nothing to
/// translate.
bool needsTranslation(const std::string& text) {
    // Only ASS texts hold placeholders; the others need no pattern run over them.
    if (text.find("⟪") == std::string::npos)
        return Text::containsLetterOrMark(text);
    return Text::containsLetterOrMark(placeholderRegex().replaceAll(text, std::string_view{}));
}

std::set<std::string> placeholdersIn(const std::string& text) {
    std::set<std::string> found;
    if (text.find("⟪") == std::string::npos)
        return found;
    for (const auto& match : placeholderRegex().allMatches(text))
        found.emplace(match.text());
    return found;
}

/// A block given back as its English source, however it was written (invisible characters,
/// other quotes and dashes, another final mark). Short lines (names, titles, "OK") legitimately
/// stay as they are; a sentence of three words or more most likely was not translated.
bool isEcho(const std::string& source, const std::string& translation) {
    return ComparableText::wordCount(source) >= 3 &&
           ComparableText::of(translation) == ComparableText::of(source);
}

/// Whole seconds left until `end`, rounded up; zero once it has passed.
std::chrono::seconds secondsUntil(std::chrono::steady_clock::time_point end) {
    const auto left = end - std::chrono::steady_clock::now();
    if (left <= std::chrono::steady_clock::duration::zero())
        return std::chrono::seconds(0);
    return std::chrono::ceil<std::chrono::seconds>(left);
}

} // namespace

Translator::Translator(std::shared_ptr<const TranslationBackend> backend, std::string sourceLanguage,
                       SpanishVariant variant, int batchSize, int contextLines, int concurrency,
                       std::shared_ptr<TranslationCache> cache, std::shared_ptr<const TranslationGuide> guide)
    : backend_(std::move(backend)), sourceLanguage_(std::move(sourceLanguage)), variant_(variant),
      batchSize_(std::max(batchSize, 1)), contextLines_(std::max(contextLines, 0)),
      concurrency_(std::max(concurrency, 1)), cache_(std::move(cache)), guide_(std::move(guide)) {}

std::string Translator::cacheText(const std::string& text) const {
    return guide_ ? guide_->cacheText(text) : text;
}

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
    std::string system = Text::joined(lines, "\n");
    if (guide_)
        system += guide_->systemAddition();
    return system;
}

std::string Translator::prompt(const std::vector<std::string>& texts, const std::vector<std::size_t>& indices,
                               bool withContext) const {
    if (indices.empty())
        throw std::invalid_argument("a prompt needs at least one text");
    const std::size_t n = indices.size();
    std::vector<std::string> parts;
    if (guide_) {
        // Every line the request shows: each block and the lines before it that context may
        // carry, for a batch of lines apart in the document as much as for a run of them.
        std::set<std::size_t> shown;
        for (const std::size_t i : indices)
            for (std::size_t j = i - std::min(i, static_cast<std::size_t>(contextLines_)); j <= i; ++j)
                shown.insert(j);
        std::vector<std::string_view> seen;
        seen.reserve(shown.size());
        for (const std::size_t i : shown)
            seen.emplace_back(texts.at(i));
        if (std::string section = guide_->glossarySection(seen); !section.empty())
            parts.push_back(std::move(section));
    }
    if (std::string context = withContext ? contextPart(texts, indices) : std::string(); !context.empty())
        parts.push_back(std::move(context));
    parts.push_back("Traducí los siguientes " + std::to_string(n) + " bloques. Devolvé los " +
                    std::to_string(n) + " bloques con sus marcadores #@#N#@#, nada más.\n");

    std::vector<std::pair<long long, std::string>> blocks;
    blocks.reserve(n);
    for (std::size_t k = 0; k < n; ++k)
        blocks.emplace_back(static_cast<long long>(k + 1), texts.at(indices[k]));
    parts.push_back(std::string(BlockProtocol::header) + "\n" + BlockProtocol::build(blocks));
    return Text::joined(parts, "\n");
}

std::string Translator::contextPart(const std::vector<std::string>& texts,
                                    const std::vector<std::size_t>& indices) const {
    // A run of the batch is a stretch of the document with no line to translate left out of it;
    // each run is shown with the lines before it.
    std::vector<std::size_t> runStarts = {0};
    for (std::size_t k = 1; k < indices.size(); ++k)
        for (std::size_t between = indices[k - 1] + 1; between < indices[k]; ++between)
            if (needsTranslation(texts[between])) {
                runStarts.push_back(k);
                break;
            }
    std::string lines;
    for (const std::size_t start : runStarts) {
        const std::size_t first = indices[start];
        const std::size_t begin = first - std::min(first, static_cast<std::size_t>(contextLines_));
        if (begin == first)
            continue;
        if (runStarts.size() > 1)
            lines += "Antes del bloque " + std::to_string(start + 1) + ":\n";
        for (std::size_t i = begin; i < first; ++i) {
            lines += BlockProtocol::protectedText(texts[i]);
            lines += '\n';
        }
    }
    if (lines.empty())
        return lines;
    return "CONTEXTO PREVIO (líneas anteriores en el idioma original; NO las traduzcas ni las incluyas en la respuesta, son solo para que entiendas la escena):\n" +
           lines;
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
    state.warnings.push_back("Se perdieron etiquetas de estilo " + Text::bracketList(missing) +
                             " en: " + excerpt);
}

void Translator::accept(std::size_t position, std::string translation, TranslatorState& state) const {
    const std::string& source = state.texts[position];
    checkPlaceholders(source, translation, state);
    if (cache_)
        cache_->put(cacheText(source), translation);
    state.fill(position, std::move(translation));
    ++state.progress.done;
}

void Translator::takeEcho(std::size_t position, TranslatorState& state, std::vector<std::size_t>& missing) {
    if (!state.echoed[position]) {
        state.echoed[position] = true;
        missing.push_back(position);
        return;
    }
    // Left in English as the source has it (the model's copy may hide an invisible character or
    // another mark), never cached: another run, or another model, may still translate it.
    state.fill(position, state.texts[position]);
    state.untranslated.push_back(position);
    state.leftInEnglish.push_back(position);
    ++state.progress.done;
    ++state.progress.failed;
    ++state.progress.echoed;
    state.lastFailure = "el modelo devolvió las líneas en inglés, sin traducirlas";
    state.warnings.push_back("Línea " + std::to_string(position + 1) +
                             " quedó en inglés (el modelo la devolvió dos veces sin traducir)");
}

void Translator::takeRunaway(std::size_t position, TranslatorState& state,
                             std::vector<std::size_t>& missing) {
    if (!state.runaway[position]) {
        state.runaway[position] = true;
        missing.push_back(position);
        return;
    }
    state.fill(position, state.texts[position]);
    state.untranslated.push_back(position);
    ++state.progress.done;
    ++state.progress.failed;
    state.lastFailure = "el modelo devolvió textos mucho más largos que las líneas";
    state.warnings.push_back(
        "Línea " + std::to_string(position + 1) +
        " quedó en inglés (el modelo devolvió dos veces un texto mucho más largo que la línea)");
}

std::vector<std::string> Translator::linesAt(const std::vector<std::string>& texts,
                                             const std::vector<std::size_t>& indices) {
    std::vector<std::string> lines;
    lines.reserve(indices.size());
    for (const std::size_t position : indices)
        lines.push_back(texts[position]);
    return lines;
}

std::vector<std::string> Translator::contextOf(const std::vector<std::string>& texts,
                                               const std::vector<std::size_t>& indices) const {
    const std::size_t first = indices.at(0);
    const std::size_t begin = first - std::min(first, static_cast<std::size_t>(contextLines_));
    return {texts.begin() + static_cast<std::ptrdiff_t>(begin),
            texts.begin() + static_cast<std::ptrdiff_t>(first)};
}

bool Translator::waitsForContext(const BatchPlan::Batch& batch, const AnswerCheck& check,
                                 const TranslatorState& state, const BatchPlan& plan) const {
    if (batch.withoutContext || !check.translations().front())
        return false;
    const std::size_t first = batch.indices.front();
    // Only a line out in another request, about to go out, or in an answer that waits itself is
    // waited for: one left out to be asked again may wait for a batch of its own, and the answer
    // with it.
    const auto waitingAnswerHolds = [&](std::size_t position) {
        return std::any_of(state.parked.begin(), state.parked.end(), [&](const auto& waiting) {
            const auto& indices = waiting.first.indices;
            return std::binary_search(indices.begin(), indices.end(), position);
        });
    };
    for (std::size_t p = first - std::min(first, static_cast<std::size_t>(contextLines_)); p < first; ++p)
        if (!state.filled[p] && (state.inFlight[p] > 0 || plan.queuedAhead(p) || waitingAnswerHolds(p)))
            return true;
    return false;
}

bool Translator::settleWaiting(TranslatorState& state, BatchPlan& plan) const {
    for (auto waiting = state.parked.begin(); waiting != state.parked.end(); ++waiting)
        if (!waitsForContext(waiting->first, waiting->second, state, plan)) {
            auto [batch, check] = std::move(*waiting);
            state.parked.erase(waiting);
            settle(batch, check, state, plan);
            return true;
        }
    return false;
}

std::optional<std::string> Translator::contextRepeat(const BatchPlan::Batch& batch, const AnswerCheck& check,
                                                     const TranslatorState& state) const {
    const auto& block = check.translations().front();
    if (batch.withoutContext || !block)
        return std::nullopt;
    const std::size_t first = batch.indices.front();
    const auto own = RepeatedTranslation::of(state.texts[first], *block);
    for (std::size_t p = first - std::min(first, static_cast<std::size_t>(contextLines_)); p < first; ++p) {
        if (!state.filled[p])
            continue;
        // Even one word counts: the batch only goes out again without context, which a model
        // cannot answer by mistake.
        const auto line = RepeatedTranslation::of(state.texts[p], state.slots[p]);
        using enum RepeatedTranslation::SameLine;
        if (RepeatedTranslation::same(own, line, 1, equal) || RepeatedTranslation::holds(own, line, equal))
            return "el bloque 1 repite la traducción de la línea " + std::to_string(p + 1) +
                   ", que el pedido mostraba como contexto";
    }
    return std::nullopt;
}

void Translator::takeAnswer(const BatchPlan::Batch& batch, AnswerCheck check, TranslatorState& state,
                            BatchPlan& plan) const {
    if (waitsForContext(batch, check, state, plan)) {
        state.parked.emplace_back(batch, std::move(check));
        return;
    }
    settle(batch, check, state, plan);
}

void Translator::settle(const BatchPlan::Batch& batch, const AnswerCheck& check, TranslatorState& state,
                        BatchPlan& plan) const {
    const auto& runaways = check.runaways();
    if (!check.keptAny() && std::find(runaways.begin(), runaways.end(), true) == runaways.end()) {
        if (check.contextInDoubt() && !batch.withoutContext)
            resendWithoutContext(batch, check.problem(), state, plan);
        else
            retryOrGiveUp(batch, check.problem(), state, plan, check.cutBefore());
        return;
    }
    if (auto repeat = contextRepeat(batch, check, state)) {
        resendWithoutContext(batch, "los bloques no corresponden a sus líneas (" + *repeat + ")", state,
                             plan);
        return;
    }
    if (!check.note().empty())
        state.warnings.push_back("Lote de " + std::to_string(batch.indices.size()) + ": " + check.note());
    std::vector<std::size_t> missing;
    bool accepted = false;
    bool echoed = false;
    for (std::size_t k = 0; k < batch.indices.size(); ++k) {
        const std::size_t position = batch.indices[k];
        const auto& translation = check.translations()[k];
        if (runaways[k]) {
            takeRunaway(position, state, missing);
            echoed = true;
        } else if (!translation || Text::trimmed(*translation).empty()) {
            missing.push_back(position);
        } else if (check.echoes()[k]) {
            takeEcho(position, state, missing);
            echoed = true;
        } else {
            accept(position, *translation, state);
            accepted = true;
        }
    }
    // Halves stay in memory until their run flushes, so that a split cannot turn into a rewrite
    // of the cache file per line.
    if (accepted && cache_ && batch.kind != BatchPlan::Kind::half)
        cache_->flushIfDue();
    if (accepted)
        state.failuresInARow = 0;
    if (missing.empty())
        return;
    // An answer of nothing but empty blocks moved nothing forward: asked again as it was, it
    // would come back the same, so it costs a split instead.
    if (accepted || echoed)
        plan.askAgain(missing);
    else
        retryOrGiveUp(batch, check.problem().empty() ? "los bloques llegaron vacíos" : check.problem(), state,
                      plan);
}

void Translator::resendWithoutContext(const BatchPlan::Batch& batch, const std::string& reason,
                                      TranslatorState& state, BatchPlan& plan) {
    state.lastFailure = reason;
    if (++state.failuresInARow >= failuresBeforeStopping)
        throw TranslationError(reason, true);
    state.warnings.push_back("Lote de " + std::to_string(batch.indices.size()) +
                             " reintentado sin contexto (" + reason + ")");
    plan.resendWithoutContext(batch);
}

void Translator::retryOrGiveUp(const BatchPlan::Batch& batch, const std::string& reason,
                               TranslatorState& state, BatchPlan& plan,
                               std::optional<std::size_t> cutBefore) {
    // A service that fails every request would otherwise be asked for every half of every batch.
    state.lastFailure = reason;
    if (++state.failuresInARow >= failuresBeforeStopping)
        throw TranslationError(reason, true);
    const std::size_t n = batch.indices.size();
    if (n > 1) {
        state.warnings.push_back("Lote de " + std::to_string(n) + " reintentado en dos mitades (" + reason +
                                 ")");
        plan.split(batch, cutBefore);
        return;
    }
    const std::size_t position = batch.indices.front();
    state.warnings.push_back("Línea " + std::to_string(position + 1) + " sin traducir (" + reason + ")");
    state.fill(position, state.texts[position]);
    state.untranslated.push_back(position);
    ++state.progress.done;
    ++state.progress.failed;
}

void Translator::takeFailure(const BatchPlan::Batch& batch, const std::exception_ptr& error,
                             TranslatorState& state, BatchPlan& plan, const std::stop_token& stop) {
    try {
        std::rethrow_exception(error);
    } catch (const TranslationError& failure) {
        // A request that failed while the caller was stopping most likely failed of the stop.
        if (stop.stop_requested())
            throw CancellationError();
        if (failure.fatal())
            throw TranslationError(failure.message(), true);
        if (failure.rateLimited()) {
            // Smaller batches would only make more requests at the pace the service refused.
            state.lastFailure = failure.message();
            if (++state.failuresInARow >= failuresBeforeStopping)
                throw TranslationError(failure.message(), true);
            plan.resend(batch);
            return;
        }
        retryOrGiveUp(batch, failure.message(), state, plan);
    } catch (...) {
        if (stop.stop_requested())
            throw CancellationError();
        throw;
    }
}

void Translator::sendWhileRoom(RequestPool& pool, BatchPlan& plan,
                               std::map<std::size_t, BatchPlan::Batch>& unanswered, std::size_t& requests,
                               TranslatorState& state) const {
    while (unanswered.size() < static_cast<std::size_t>(concurrency_)) {
        auto batch = plan.next();
        if (!batch)
            return;
        const bool withContext = !batch->withoutContext;
        pool.send(requests, prompt(state.texts, batch->indices, withContext),
                  linesAt(state.texts, batch->indices),
                  withContext ? contextOf(state.texts, batch->indices) : std::vector<std::string>{});
        for (const std::size_t position : batch->indices)
            ++state.inFlight[position];
        unanswered.emplace(requests++, std::move(*batch));
    }
}

void Translator::translatePending(const std::vector<std::size_t>& pending, TranslatorState& state,
                                  const std::function<void(const TranslationProgress&)>& onProgress,
                                  const std::stop_token& stop) const {
    BatchPlan plan(pending, static_cast<std::size_t>(batchSize_));
    // Leaving this function, by return or by exception, ends the pool: requests still pending are
    // stopped and their threads joined.
    RequestPool pool(*backend_, systemPrompt(), static_cast<std::size_t>(concurrency_), stop);
    std::map<std::size_t, BatchPlan::Batch> unanswered;
    std::size_t requests = 0;
    TranslationProgress reported = state.progress;
    const auto report = [&] {
        if (state.progress != reported) {
            reported = state.progress;
            onProgress(reported);
        }
    };

    for (;;) {
        if (stop.stop_requested())
            throw CancellationError();
        // An answer that waited is settled as soon as what it waited for is, with a report of its
        // own, and before anything more is sent: the lines it left out join the ones to ask again.
        while (settleWaiting(state, plan))
            report();
        sendWhileRoom(pool, plan, unanswered, requests, state);
        if (unanswered.empty()) {
            if (state.parked.empty())
                return;
            // Nothing is left out that a waiting answer could wait for: it is weighed with what
            // is known.
            auto [batch, check] = std::move(state.parked.front());
            state.parked.pop_front();
            settle(batch, check, state, plan);
            report();
            continue;
        }

        // While a batch waits for the service, the wait shown counts down every second.
        auto event =
            pool.next(state.waitEnds ? std::optional(std::chrono::milliseconds(1000)) : std::nullopt);
        if (!event)
            throw CancellationError(); // stopped by the caller
        if (event->kind == RequestPool::Event::Kind::idle) {
            state.progress.waiting = secondsUntil(*state.waitEnds);
        } else if (event->kind == RequestPool::Event::Kind::waitsChanged) {
            state.progress.waiting = event->longestWait;
            state.waitEnds = event->longestWait.count() > 0
                                 ? std::optional(std::chrono::steady_clock::now() + event->longestWait)
                                 : std::nullopt;
        } else {
            auto node = unanswered.extract(event->request);
            for (const std::size_t position : node.mapped().indices)
                --state.inFlight[position];
            if (event->kind == RequestPool::Event::Kind::answered) {
                state.progress.tokens += event->answer.usage;
                takeAnswer(node.mapped(), std::move(*event->check), state, plan);
            } else {
                takeFailure(node.mapped(), event->error, state, plan, stop);
            }
        }
        report();
    }
}

std::vector<std::size_t> Translator::sortOut(const std::vector<std::string>& texts, TranslatorState& state,
                                             int& cacheHits) const {
    std::vector<std::size_t> pending;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!needsTranslation(texts[i])) {
            state.fill(i, texts[i]);
            continue;
        }
        // A cached translation passes the checks a fresh one does: an older run may have kept
        // what a model added around it, or the English line itself.
        auto hit = cache_ ? cache_->get(cacheText(texts[i])) : std::nullopt;
        if (hit)
            hit = BlockText::cleaned(texts[i], *hit);
        if (hit && !Text::trimmed(*hit).empty() && !isEcho(texts[i], *hit)) {
            state.fill(i, std::move(*hit));
            ++cacheHits;
        } else {
            pending.push_back(i);
        }
    }
    return pending;
}

TokenEstimate Translator::estimate(const std::vector<std::string>& texts) const {
    TranslatorState state(texts);
    int cacheHits = 0;
    const auto pending = sortOut(texts, state, cacheHits);
    const double ratio = backend_->charactersPerToken();
    const std::size_t system = TokenEstimate::characters(systemPrompt());
    TokenEstimate estimate{.texts = pending.size(), .cached = static_cast<std::size_t>(cacheHits)};
    BatchPlan plan(pending, static_cast<std::size_t>(batchSize_));
    while (auto batch = plan.next()) {
        ++estimate.requests;
        estimate.tokens.input += TokenEstimate::tokensFor(
            system + TokenEstimate::characters(prompt(texts, batch->indices)), ratio);
        // The answer: the batch's markers, each on its line, and the texts grown into Spanish.
        std::size_t answer = 0;
        for (std::size_t k = 0; k < batch->indices.size(); ++k)
            answer += BlockProtocol::marker(static_cast<long long>(k) + 1).size() + 1 +
                      static_cast<std::size_t>(
                          static_cast<double>(TokenEstimate::characters(texts[batch->indices[k]])) *
                          TokenEstimate::spanishGrowth);
        estimate.tokens.output += TokenEstimate::tokensFor(answer, ratio);
    }
    return estimate;
}

Translator::Result Translator::translateAll(const std::vector<std::string>& texts,
                                            const std::function<void(const TranslationProgress&)>& onProgress,
                                            const std::stop_token& stop) const {
    TranslatorState state(texts);
    int cacheHits = 0;
    const auto pending = sortOut(texts, state, cacheHits);

    const int total = static_cast<int>(texts.size());
    state.progress = {.total = total,
                      .done = total - static_cast<int>(pending.size()),
                      .cached = cacheHits,
                      .failed = 0,
                      .waiting = std::chrono::seconds(0),
                      .tokens = {}};
    onProgress(state.progress);

    if (!pending.empty()) {
        try {
            translatePending(pending, state, onProgress, stop);
        } catch (...) {
            // What was accepted before a stop or a fatal error is kept for the next run.
            if (cache_)
                cache_->flush();
            throw;
        }
    }
    if (cache_)
        cache_->flush();
    // Every line sent was given up or came back in English, and none came from the cache: the
    // run produced nothing.
    if (!pending.empty() && cacheHits == 0 && state.progress.failed == static_cast<int>(pending.size()))
        throw TranslationError(state.lastFailure, true);

    Result result;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!state.filled[i])
            state.slots[i] = texts[i];
    result.translations = std::move(state.slots);
    result.warnings = std::move(state.warnings);
    std::sort(state.untranslated.begin(), state.untranslated.end());
    std::sort(state.leftInEnglish.begin(), state.leftInEnglish.end());
    result.untranslated = std::move(state.untranslated);
    result.echoed = std::move(state.leftInEnglish);
    result.progress = state.progress;
    return result;
}

} // namespace TalvoKit
