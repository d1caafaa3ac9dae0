#pragma once

#include <chrono>

namespace TalvoKit {

/// The counters of one translation run. `done` counts every settled text: skipped, served from
/// the cache, translated or given up; `failed` those left in the source language, given up or
/// given back untranslated (`echoed` counts the latter).
struct TranslationProgress {
    int total = 0;
    int done = 0;
    int cached = 0;
    int failed = 0;
    int echoed = 0;
    /// The longest pause a batch is sitting through before asking the service again (as long as
    /// the service asked for, or the fixed retry pause); zero when no batch waits.
    std::chrono::seconds waiting{0};

    double fraction() const { return total == 0 ? 0.0 : static_cast<double>(done) / total; }

    bool operator==(const TranslationProgress&) const = default;
};

} // namespace TalvoKit
