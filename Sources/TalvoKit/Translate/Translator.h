#pragma once

#include "TalvoKit/Translate/AnswerCheck.h"
#include "TalvoKit/Translate/BatchPlan.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"
#include "TalvoKit/Translate/RequestPool.h"
#include "TalvoKit/Translate/SpanishVariant.h"
#include "TalvoKit/Translate/TokenEstimate.h"
#include "TalvoKit/Translate/TranslationCache.h"
#include "TalvoKit/Translate/TranslationGuide.h"
#include "TalvoKit/Translate/TranslationProgress.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

namespace TalvoKit {

class TranslatorState;

/// Turns the texts of a subtitle document into Spanish: skips texts with nothing to translate,
/// serves what it can from the cache, and sends the rest in batches, several at once, to the
/// engine. `AnswerCheck` decides which blocks of an answer may be kept: a line is never given a
/// block it cannot be shown to own. The lines an answer left out, gave back empty or echoed in
/// English are asked for again, together, as a batch of their own, each with the lines before
/// it in the document as its context. A batch that brings nothing back is split in halves down
/// to single lines; a single line that still fails keeps its source text and is reported. A
/// line given back in English a second time is kept, but counted among the untranslated and
/// named in a warning. A batch the service refused for the pace of the requests (429) goes out
/// again whole once the service's wait is over. Two things end a run instead:
/// `failuresBeforeStopping` requests in a row given up with a passing failure (a dead service
/// costs seconds, not an hour of halves), and a run in which every line sent was given up or
/// came back in English and none came from the cache (nothing was translated). Both fail with the engine's
/// last message, as a fatal `TranslationError`. An immutable value.
class Translator {
public:
    /// Requests (whole batches, halves or single lines) given up in a row before the run stops;
    /// an answer that brings any line back starts the count again.
    static constexpr int failuresBeforeStopping = 8;

    struct Result {
        /// One text per input text, in input order.
        std::vector<std::string> translations;
        /// Plain Spanish notes on lines given up, split batches and lost placeholders, in the order
        /// in which they arose.
        std::vector<std::string> warnings;
        TranslationProgress progress;
        /// The positions of the texts left in the source language (given up, or given back in
        /// English or as runaway text), ascending: `progress.failed` of them.
        std::vector<std::size_t> untranslated;
        /// Of `untranslated`, those the engine gave back in English: `progress.echoed` of them.
        std::vector<std::size_t> echoed;
    };

    /// `batchSize` and `concurrency` are raised to at least 1, `contextLines` to at least 0. A
    /// null cache means caching is off; a null guide adds nothing to the prompts.
    Translator(std::shared_ptr<const TranslationBackend> backend, std::string sourceLanguage,
               SpanishVariant variant, int batchSize, int contextLines, int concurrency,
               std::shared_ptr<TranslationCache> cache,
               std::shared_ptr<const TranslationGuide> guide = nullptr);

    const TranslationBackend& backend() const { return *backend_; }
    const std::string& sourceLanguage() const { return sourceLanguage_; }
    SpanishVariant variant() const { return variant_; }
    int batchSize() const { return batchSize_; }
    int contextLines() const { return contextLines_; }
    int concurrency() const { return concurrency_; }
    const std::shared_ptr<TranslationCache>& cache() const { return cache_; }
    const std::shared_ptr<const TranslationGuide>& guide() const { return guide_; }

    /// The rules and the register, then what the guide adds, sent as the system text of every
    /// batch.
    std::string systemPrompt() const;
    /// The user text of one batch: the glossary entries its texts need, a few preceding source
    /// texts as context, the instruction and the batch's texts as blocks numbered from 1.
    /// `indices` are ascending positions in `texts` (the whole document), at least one. Lines
    /// apart in the document (lines asked again together, with lines to translate between them)
    /// each get their own context, introduced by the block it precedes.
    /// `withContext` false leaves out every context line.
    std::string prompt(const std::vector<std::string>& texts, const std::vector<std::size_t>& indices,
                       bool withContext = true) const;
    /// The lines the prompt of `indices` shows as context before its first block.
    std::vector<std::string> contextOf(const std::vector<std::string>& texts,
                                       const std::vector<std::size_t>& indices) const;
    /// The texts at `indices`, in that order: what the answer to their prompt is checked against.
    static std::vector<std::string> linesAt(const std::vector<std::string>& texts,
                                            const std::vector<std::size_t>& indices);

    /// Translates every text. At most `concurrency` requests run at once, each on its own thread;
    /// `onProgress` is called on the calling thread only: once before any request, then whenever
    /// the counters or the wait for the service change. A stop (or a request's failure) stops
    /// the other requests and waits for them: the call then fails with `CancellationError` (or
    /// with the request's error). Fatal engine errors and errors that are not
    /// `TranslationError` end the run; no thread outlives it.
    Result translateAll(const std::vector<std::string>& texts,
                        const std::function<void(const TranslationProgress&)>& onProgress,
                        const std::stop_token& stop) const;

    /// What `translateAll` would send for `texts` and receive, from the prompts of its first
    /// batches, the cache consulted as it would be; nothing is sent.
    TokenEstimate estimate(const std::vector<std::string>& texts) const;

private:
    /// The positions of `texts` that need the engine; the others are settled in `state` as
    /// needing nothing or as served by the cache, counted in `cacheHits`.
    std::vector<std::size_t> sortOut(const std::vector<std::string>& texts, TranslatorState& state,
                                     int& cacheHits) const;
    void translatePending(const std::vector<std::size_t>& pending, TranslatorState& state,
                          const std::function<void(const TranslationProgress&)>& onProgress,
                          const std::stop_token& stop) const;
    /// Settles an answer, or, while a line of the context before its batch is not settled
    /// yet, keeps it waiting; then settles every waiting answer whose context now is.
    void takeAnswer(const BatchPlan::Batch& batch, AnswerCheck check, TranslatorState& state,
                    BatchPlan& plan) const;
    /// Keeps every usable block of an answer, as `check` found them, unless its first block
    /// repeats the translation of a context line; and plans what is still missing.
    void settle(const BatchPlan::Batch& batch, const AnswerCheck& check, TranslatorState& state,
                BatchPlan& plan) const;
    /// Settles the first waiting answer whose context is settled; false when none is.
    bool settleWaiting(TranslatorState& state, BatchPlan& plan) const;
    /// Sends the next batches of `plan` while fewer than `concurrency` requests are out.
    void sendWhileRoom(RequestPool& pool, BatchPlan& plan,
                       std::map<std::size_t, BatchPlan::Batch>& unanswered, std::size_t& requests,
                       TranslatorState& state) const;
    /// Whether the answer's first block is to be compared with a context line not settled yet.
    bool waitsForContext(const BatchPlan::Batch& batch, const AnswerCheck& check,
                         const TranslatorState& state, const BatchPlan& plan) const;
    /// Why the answer's first block is rather the translation of a line of its context (the
    /// model answered the context as the first block and slid the rest); none when it is not.
    std::optional<std::string> contextRepeat(const BatchPlan::Batch& batch, const AnswerCheck& check,
                                             const TranslatorState& state) const;
    /// A block far longer than its line: asked for once more; the second time the line is left
    /// in English and named.
    static void takeRunaway(std::size_t position, TranslatorState& state, std::vector<std::size_t>& missing);
    /// An answer that may have translated the context: the batch goes out again whole, without
    /// context.
    static void resendWithoutContext(const BatchPlan::Batch& batch, const std::string& reason,
                                     TranslatorState& state, BatchPlan& plan);
    /// A line given back as its English source: asked for once more; the second time left in
    /// English, counted as untranslated and named.
    static void takeEcho(std::size_t position, TranslatorState& state, std::vector<std::size_t>& missing);
    /// A request that failed: a rate limit sends the batch again whole, another passing failure
    /// costs a split (or the line); any other ends the run.
    static void takeFailure(const BatchPlan::Batch& batch, const std::exception_ptr& error,
                            TranslatorState& state, BatchPlan& plan, const std::stop_token& stop);
    /// A batch that brought nothing back: asked again in two parts (halves unless `cutBefore`
    /// says where), or, for one line, given up.
    static void retryOrGiveUp(const BatchPlan::Batch& batch, const std::string& reason,
                              TranslatorState& state, BatchPlan& plan,
                              std::optional<std::size_t> cutBefore = std::nullopt);
    void accept(std::size_t position, std::string translation, TranslatorState& state) const;
    /// The context part of a prompt; empty when no batch line has lines before it to show.
    std::string contextPart(const std::vector<std::string>& texts,
                            const std::vector<std::size_t>& indices) const;
    static void checkPlaceholders(const std::string& original, const std::string& translated,
                                  TranslatorState& state);

    std::shared_ptr<const TranslationBackend> backend_;
    std::string sourceLanguage_;
    SpanishVariant variant_;
    int batchSize_;
    int contextLines_;
    int concurrency_;
    std::shared_ptr<TranslationCache> cache_;
    std::shared_ptr<const TranslationGuide> guide_;

    /// What the cache keys `text` by.
    std::string cacheText(const std::string& text) const;
};

} // namespace TalvoKit
