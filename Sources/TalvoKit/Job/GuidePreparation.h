#pragma once

#include "TalvoKit/Job/JobOptions.h"
#include "TalvoKit/Translate/Engines/TranslationBackend.h"
#include "TalvoKit/Translate/TokenEstimate.h"
#include "TalvoKit/Translate/TranslationCache.h"
#include "TalvoKit/Translate/TranslationGuide.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

/// How a job settles the guide of its translation before the first batch: the glossary from
/// its sources in order (the run's `glossaryFile`, then the source folder's, then what the
/// application keeps for that folder), the user's instructions, and, when asked, the brief,
/// whose new terms join the glossary as proposed and are written to the folder's glossary so
/// that the next episode finds them.
namespace TalvoKit::GuidePreparation {

struct Guide {
    /// None when there is nothing to add to any request: the prompts stay exactly as they are.
    std::shared_ptr<const TranslationGuide> guide;
    /// What went wrong without stopping the run (a failed brief, proposals that could not be
    /// saved), in order.
    std::vector<std::string> warnings;
    /// What the brief's request cost; nothing when it came from the cache or was not asked.
    TokenUsage tokens;
};

/// `folder` is the source's folder, none for a pipe. A bad glossary file fails with
/// `GlossaryError`; a brief that fails is a warning. The brief's answer is kept in `cache`
/// (when there is one), so that a run started again gets the same brief and its cached lines
/// still match. A stop fails with `CancellationError`.
Guide prepare(const TranslationBackend& backend, const JobOptions& options,
              const std::vector<std::string>& texts, const std::string& sourceLanguage,
              const std::optional<std::filesystem::path>& folder, TranslationCache* cache,
              const std::stop_token& stop);

/// What `prepare` would send for the brief, worked out without sending anything: one request,
/// its input counted from the very texts it would carry, its answer guessed as a line for each
/// candidate and a synopsis. Nothing when the brief is off, has nothing to ask about or is in
/// `cache` already.
TokenEstimate estimateBrief(const JobOptions& options, const std::vector<std::string>& texts,
                            const std::string& sourceLanguage, TranslationCache* cache,
                            double charactersPerToken);

} // namespace TalvoKit::GuidePreparation
