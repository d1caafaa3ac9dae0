/*
 * Finds translated lines that lack the glossary's form of a term, asks for them again and reports
 * those still lacking it. `linesToAskAgain` picks the lines, and `apply` sends them in batches
 * through a `RequestPool`, replacing a translation only when the new one passes the checks.
 * `missingEntries` serves all three stages: choosing lines, judging answers and writing warnings.
 * `apply` edits the caller's translations and token count in place.
 */
#include "TalvoKit/Translate/GlossaryCheck.h"

#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Translate/AnswerCheck.h"
#include "TalvoKit/Translate/RequestPool.h"

#include <algorithm>
#include <map>
#include <set>

namespace TalvoKit::GlossaryCheck {
namespace {

// A set drops repeats, so a placeholder used twice in the source needs to appear just once in the
// translation. The pattern is static and thus built on the first call only.
std::set<std::string> placeholdersIn(const std::string& text) {
    static const Regex pattern(AssText::placeholderPattern);
    std::set<std::string> found;
    for (const auto& match : pattern.allMatches(text))
        found.emplace(match.text());
    return found;
}

bool keepsPlaceholders(const std::string& source, const std::string& translation) {
    const auto needed = placeholdersIn(source);
    const auto kept = placeholdersIn(translation);
    // `std::includes` needs sorted ranges, which `std::set` provides. Extra placeholders in the
    // translation are accepted; missing ones are not.
    return std::includes(kept.begin(), kept.end(), needed.begin(), needed.end());
}

/// The lines cut into consecutive batches of at most `size`.
std::vector<std::vector<std::size_t>> batchesOf(const std::vector<std::size_t>& lines, std::size_t size) {
    std::vector<std::vector<std::size_t>> batches;
    // `size` must be at least 1, or `at` would not advance. Five lines with size 2 give batches of
    // 2, 2 and 1.
    for (std::size_t at = 0; at < lines.size(); at += size)
        batches.emplace_back(lines.begin() + static_cast<std::ptrdiff_t>(at),
                             lines.begin() + static_cast<std::ptrdiff_t>(std::min(lines.size(), at + size)));
    return batches;
}

} // namespace

std::vector<const Glossary::Entry*> missingEntries(const Glossary& glossary, const std::string& source,
                                                   const std::string& translation) {
    std::vector<const Glossary::Entry*> missing;
    for (const auto* entry : glossary.entriesIn({source}))
        if (!Glossary::occursIn(translation, entry->translation, true))
            missing.push_back(entry);
    return missing;
}

// Returns indices into `texts`, in ascending order. `translations` must hold at least as many
// elements, matched by position.
std::vector<std::size_t> linesToAskAgain(const Glossary& glossary, const std::vector<std::string>& texts,
                                         const std::vector<std::string>& translations) {
    std::vector<std::size_t> lines;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (!missingEntries(glossary, texts[i], translations[i]).empty())
            lines.push_back(i);
    return lines;
}

std::vector<std::string> apply(const Translator& translator, const std::vector<std::string>& texts,
                               std::vector<std::string>& translations, TokenUsage& tokens,
                               const std::stop_token& stop) {
    // The guide is dereferenced unchecked, so the translator must have one.
    const TranslationGuide& guide = *translator.guide();
    const Glossary& glossary = guide.glossary();
    const auto lines = linesToAskAgain(glossary, texts, translations);
    if (lines.empty())
        return {};

    const auto batches = batchesOf(lines, static_cast<std::size_t>(translator.batchSize()));
    const auto concurrency = static_cast<std::size_t>(translator.concurrency());
    const auto& cache = translator.cache();
    {
        RequestPool pool(translator.backend(), translator.systemPrompt(), concurrency, stop);
        std::size_t sent = 0;
        std::size_t unanswered = 0;
        while (sent < batches.size() || unanswered > 0) {
            // Keeps at most `concurrency` requests under way. With five batches and a limit of 2,
            // two go out at once and another follows each one that finishes. The request number is
            // the batch index, used below to find the lines again.
            for (; sent < batches.size() && unanswered < concurrency; ++sent, ++unanswered)
                pool.send(sent, translator.prompt(texts, batches[sent]),
                          Translator::linesAt(texts, batches[sent]));
            const auto event = pool.next();
            // Replacements made before a cancellation stay in `translations`, but the flush and
            // the warnings are skipped.
            if (!event || stop.stop_requested())
                throw CancellationError();
            // A change in waiting finishes no request, so it must be passed over before
            // `unanswered` goes down; otherwise the loop could end with answers still pending.
            if (event->kind == RequestPool::Event::Kind::waitsChanged)
                continue;
            --unanswered;
            if (event->kind != RequestPool::Event::Kind::answered)
                continue; // a failed request leaves its lines as they were, and they are named below
            // The cost is added even when every block in the answer is then turned down.
            tokens += event->answer.usage;
            const auto& batch = batches[event->request];
            // The same proof a first answer passes: a block is kept only where it is that line's.
            const AnswerCheck& check = *event->check;
            for (std::size_t k = 0; k < batch.size(); ++k) {
                const std::size_t line = batch[k];
                // Blocks follow the order of the batch, so block `k` belongs to `batch[k]`, not to
                // line `k` of the whole text.
                const auto& block = check.translations()[k];
                // The new text must hold every glossary entry its source calls for, not just the
                // one missing before, and keep the source's placeholders. Failing that, the
                // earlier translation stands.
                if (!block || !missingEntries(glossary, texts[line], *block).empty() ||
                    !keepsPlaceholders(texts[line], *block))
                    continue;
                translations[line] = *block;
                // Only accepted blocks reach the cache, under the key the guide makes from the
                // source line.
                if (cache)
                    cache->put(guide.cacheText(texts[line]), *block);
            }
        }
    }
    if (cache)
        cache->flush();

    std::vector<std::string> warnings;
    for (const std::size_t line : lines)
        for (const auto* entry : missingEntries(glossary, texts[line], translations[line]))
            warnings.push_back("La línea " + std::to_string(line + 1) + " no usa «" + entry->translation +
                               "» para «" + entry->original + "».");
    return warnings;
}

} // namespace TalvoKit::GlossaryCheck
