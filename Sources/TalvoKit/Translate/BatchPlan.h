#pragma once

#include <cstddef>
#include <deque>
#include <optional>
#include <set>
#include <vector>

namespace TalvoKit {

/// What the translator asks the engine for next. The pending positions start cut into batches
/// of `batchSize`. Lines an answer left out gather in a pool and go out together, as a batch of
/// their own, once they fill a batch or no first batch is left to send, so that a model which
/// drops a line now and then costs about one request per batch of lost lines. A batch that
/// brought nothing back at all is asked again in halves, before anything else.
class BatchPlan {
public:
    enum class Kind {
        /// A batch of the first cut.
        first,
        /// Lines that earlier answers left out.
        again,
        /// One half of a batch that brought nothing back.
        half,
    };

    struct Batch {
        /// Ascending positions in the document's texts.
        std::vector<std::size_t> indices;
        Kind kind;
        /// Sent without the lines before it as context: an answer to it cannot translate them.
        bool withoutContext = false;

        bool operator==(const Batch&) const = default;
    };

    /// `pending` ascending; `batchSize` at least 1.
    BatchPlan(const std::vector<std::size_t>& pending, std::size_t batchSize);

    /// The next batch to send: halves first, then a full batch of left-out lines, then the first
    /// batches in order, then whatever lines are left out. None when nothing waits to be sent.
    std::optional<Batch> next();

    /// Whether the line is queued to go out ahead of everything else (in a half, or in a batch
    /// sent again), not waiting among the left-out ones.
    bool queuedAhead(std::size_t position) const;

    /// Lines to ask for again with the other left-out ones.
    void askAgain(const std::vector<std::size_t>& positions);

    /// Queues `batch` to go out again as it was, ahead of everything else: the service refused
    /// it for the pace of the requests, not for what it asked.
    void resend(const Batch& batch);

    /// Queues `batch` to go out again as it was but without context, ahead of everything else:
    /// its answer may have translated the context lines as blocks of their own.
    void resendWithoutContext(const Batch& batch);

    /// Queues both parts of `batch` (at least two lines) ahead of everything else, cut before
    /// its line `cutBefore` (1 to size − 1), or by default in halves, the first holding the
    /// smaller share. A batch sent without context has parts without it.
    void split(const Batch& batch, std::optional<std::size_t> cutBefore = std::nullopt);

private:
    Batch takeLeftOut();

    std::size_t batchSize_;
    std::deque<Batch> halves_;
    std::deque<Batch> first_;
    std::set<std::size_t> leftOut_;
};

} // namespace TalvoKit
