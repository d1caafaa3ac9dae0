#pragma once

#include <cstddef>
#include <string>
#include <vector>

/// The one short request that asks an engine for a film's brief. The names and terms it asks
/// about are found here, without the engine: capitalised words and runs of them that are not
/// just the start of a sentence and that come back more than once.
namespace TalvoKit::BriefRequest {

struct Candidate {
    std::string phrase;
    /// The subtitles it occurs in.
    std::size_t count = 0;
    bool operator==(const Candidate&) const = default;
};

/// The candidates of `texts`, most frequent first (ties in order of first appearance), at most
/// `limit`.
std::vector<Candidate> candidates(const std::vector<std::string>& texts, std::size_t limit = 60);

/// The system text of the request; `sourceLanguage` is the language's name in Spanish.
std::string system(const std::string& sourceLanguage);
/// The user text: the candidates with their counts, a sample of the subtitles they occur in,
/// and the line forms the answer must take.
std::string prompt(const std::vector<std::string>& texts, const std::vector<Candidate>& candidates);

} // namespace TalvoKit::BriefRequest
