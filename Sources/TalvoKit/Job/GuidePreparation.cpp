#include "TalvoKit/Job/GuidePreparation.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/BriefRequest.h"
#include "TalvoKit/Translate/FolderGuide.h"
#include "TalvoKit/Translate/GlossaryFile.h"

namespace TalvoKit::GuidePreparation {
namespace fs = std::filesystem;
namespace {

/// Where the cache keeps the brief's answer. No subtitle holds a unit separator, so this key
/// never meets a line's.
std::string briefKey(const std::string& system, const std::string& prompt) {
    return "\x1F"
           "brief\x1F" +
           system + "\x1F" + prompt;
}

/// The brief's request for `texts`, as its system text and its user text; none when there is
/// nothing to ask about.
struct BriefQuestion {
    std::string system;
    std::string prompt;
    std::vector<BriefRequest::Candidate> candidates;
};
std::optional<BriefQuestion> briefQuestion(const std::vector<std::string>& texts,
                                           const std::string& sourceLanguage) {
    auto candidates = BriefRequest::candidates(texts);
    if (candidates.empty())
        return std::nullopt;
    std::string prompt = BriefRequest::prompt(texts, candidates);
    return BriefQuestion{BriefRequest::system(sourceLanguage), std::move(prompt), std::move(candidates)};
}

/// The brief's answer: from the cache when an earlier run asked the same, else from the engine,
/// whose usage is added to `tokens`.
std::string briefAnswer(const TranslationBackend& backend, const std::string& system,
                        const std::string& prompt, TranslationCache* cache, TokenUsage& tokens,
                        const std::stop_token& stop) {
    const std::string key = briefKey(system, prompt);
    if (cache != nullptr)
        if (auto kept = cache->get(key))
            return *kept;
    TranslationBackend::Reply reply = backend.reply(system, prompt, stop);
    tokens += reply.usage;
    std::string answer = std::move(reply.text);
    if (cache != nullptr) {
        cache->put(key, answer);
        cache->flush();
    }
    return answer;
}

/// The brief of `texts`, none when there is nothing to ask about or the request failed (then
/// said in the guide's warnings); what it cost goes into the guide's tokens.
std::optional<Brief> askBrief(const TranslationBackend& backend, const std::vector<std::string>& texts,
                              const std::string& sourceLanguage, TranslationCache* cache, Guide& prepared,
                              const std::stop_token& stop) {
    const auto question = briefQuestion(texts, sourceLanguage);
    if (!question)
        return std::nullopt;
    try {
        return Brief::parse(
            briefAnswer(backend, question->system, question->prompt, cache, prepared.tokens, stop));
    } catch (const CancellationError&) {
        throw;
    } catch (const std::exception& error) {
        if (stop.stop_requested())
            throw CancellationError();
        prepared.warnings.push_back(std::string("No pude preparar el resumen de personajes y términos (") +
                                    error.what() + "); la traducción sigue sin él.");
        return std::nullopt;
    }
}

/// The brief's terms that the glossary lacks and whose original the subtitles hold.
std::vector<Glossary::Entry> newTerms(const Brief& brief, const Glossary& glossary,
                                      const std::vector<std::string>& texts) {
    Glossary fresh;
    for (const auto& term : brief.terms)
        if (glossary.find(term.original) == nullptr)
            fresh.add(term);
    std::vector<std::string_view> all(texts.begin(), texts.end());
    std::vector<Glossary::Entry> found;
    for (const auto* entry : fresh.entriesIn(all))
        found.emplace_back(*entry);
    return found;
}

/// Writes the proposals to the folder's glossary; a failure only costs the next episode's reuse.
void saveProposals(const FolderGuide& store, const std::vector<Glossary::Entry>& proposals,
                   std::vector<std::string>& warnings) {
    try {
        if (store.addProposed(proposals) == FolderGuide::Place::application)
            warnings.emplace_back("La carpeta del video no se puede escribir: los nombres y términos "
                                  "propuestos quedaron guardados en los datos de DoravIVA.");
    } catch (const std::exception& error) {
        warnings.push_back("No pude guardar los nombres y términos propuestos en «" +
                           store.folderGlossaryPath().string() + "»: " + error.what());
    }
}

} // namespace

Guide prepare(const TranslationBackend& backend, const JobOptions& options,
              const std::vector<std::string>& texts, const std::string& sourceLanguage,
              const std::optional<fs::path>& folder, TranslationCache* cache, const std::stop_token& stop) {
    Guide prepared;
    const std::optional<FolderGuide> store =
        folder ? std::optional(FolderGuide(*folder, options.guideDirectory)) : std::nullopt;
    Glossary glossary = options.glossaryFile ? GlossaryFile::read(*options.glossaryFile) : Glossary();
    if (store)
        glossary = glossary.mergedWith(store->glossary());
    const std::string instructions = options.instructions ? *options.instructions
                                     : store              ? store->instructions()
                                                          : std::string();

    std::optional<Brief> brief;
    if (options.brief)
        brief = askBrief(backend, texts, sourceLanguage, cache, prepared, stop);
    if (brief) {
        const auto proposals = newTerms(*brief, glossary, texts);
        for (const auto& entry : proposals)
            glossary.add(entry);
        if (store && !proposals.empty())
            saveProposals(*store, proposals, prepared.warnings);
    }

    TranslationGuide guide(std::move(glossary), std::move(brief), instructions);
    if (!guide.glossary().empty() || !guide.systemAddition().empty())
        prepared.guide = std::make_shared<const TranslationGuide>(std::move(guide));
    return prepared;
}

TokenEstimate estimateBrief(const JobOptions& options, const std::vector<std::string>& texts,
                            const std::string& sourceLanguage, TranslationCache* cache,
                            double charactersPerToken) {
    if (!options.brief)
        return {};
    const auto question = briefQuestion(texts, sourceLanguage);
    if (!question || (cache != nullptr && cache->get(briefKey(question->system, question->prompt))))
        return {};
    // The answer: about a line for each candidate ("PERSONAJE: Arya | mujer") and the synopsis.
    constexpr std::size_t lineForm = 24;
    constexpr std::size_t synopsis = 300;
    std::size_t answer = synopsis;
    for (const auto& candidate : question->candidates)
        answer += TokenEstimate::characters(candidate.phrase) + lineForm;
    return {
        .requests = 1,
        .texts = 0,
        .cached = 0,
        .tokens = {.input = TokenEstimate::tokensFor(
                       TokenEstimate::characters(question->system + question->prompt), charactersPerToken),
                   .output = TokenEstimate::tokensFor(answer, charactersPerToken)}};
}

} // namespace TalvoKit::GuidePreparation
