#include "TalvoKit/Translate/BriefRequest.h"

#include "TalvoKit/Platform/Regex.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Translate/Glossary.h"

#include <algorithm>
#include <map>
#include <set>

namespace TalvoKit::BriefRequest {
namespace {

// Subtitles shown per candidate, and at most in all: enough for the engine to tell a name from
// a place, few enough that the brief stays a small share of the run.
constexpr std::size_t samplesPerCandidate = 2;
constexpr std::size_t maxSamples = 80;
constexpr std::size_t wordsPerPhrase = 3;

/// Capitalised words that say nothing of a film: pronouns, greetings, titles of address.
bool isCommonWord(std::string_view word) {
    static const std::set<std::string, std::less<>> common = {
        "i",    "i'm",  "i'll", "i've", "i'd",   "ok",     "okay", "oh",   "hey",   "mr",
        "mrs",  "ms",   "dr",   "sir",  "the",   "a",      "an",   "and",  "but",   "or",
        "yes",  "no",   "well", "so",   "what",  "why",    "how",  "who",  "where", "when",
        "please", "hi", "hello", "god", "thank", "thanks", "sorry", "uh", "um",   "mom",
        "dad"};
    return common.contains(Text::lowercased(word));
}

/// The text as a reader sees it: no formatting codes, no tags.
std::string plainText(const std::string& text) {
    static const Regex placeholder(AssText::placeholderPattern);
    static const Regex tag("<[^<>]*>|\\{[^{}]*\\}");
    return tag.replaceAll(placeholder.replaceAll(text, " "), " ");
}

bool startsUpper(std::string_view word) {
    const std::string first = Text::graphemePrefix(word, 1);
    return Text::lowercased(first) != first;
}

/// Whether what lies between two words ends a sentence or a line: the next word starts one.
bool startsSentence(std::string_view gap) {
    return gap.find_first_of(".!?¿¡…\n-") != std::string_view::npos;
}

/// The runs of capitalised words of one subtitle that are not merely a sentence's first word.
std::vector<std::string> phrasesIn(const std::string& text) {
    static const Regex word(R"([\p{L}\p{M}]+(?:['’][\p{L}\p{M}]+)*)");
    const std::string plain = plainText(text);
    std::vector<std::string> phrases;
    std::vector<std::string> run;
    bool runStartsSentence = false;
    const auto close = [&] {
        // A lone capitalised word at a sentence's start is most likely just that; a run that
        // starts one may be a name («Jon Snow is back») or a verb before one («Tell Arya»), so
        // both readings are counted and the repeated one survives.
        if (!run.empty() && !(run.size() == 1 && runStartsSentence))
            phrases.push_back(Text::joined(run, " "));
        if (run.size() >= 2 && runStartsSentence)
            phrases.push_back(Text::joined(std::vector(run.begin() + 1, run.end()), " "));
        run.clear();
    };
    std::size_t previousEnd = 0;
    bool first = true;
    for (const auto& match : word.allMatches(plain)) {
        const std::string_view gap = std::string_view(plain).substr(previousEnd, match.begin() - previousEnd);
        const bool sentenceStart = first || startsSentence(gap);
        const std::string_view current = match.text();
        const bool capital = startsUpper(current) && !isCommonWord(current);
        const bool adjacent = !first && gap == " ";
        if (!capital || !adjacent || sentenceStart || run.size() == wordsPerPhrase)
            close();
        if (capital) {
            if (run.empty())
                runStartsSentence = sentenceStart;
            run.emplace_back(current);
        }
        previousEnd = match.end();
        first = false;
    }
    close();
    return phrases;
}

} // namespace

std::vector<Candidate> candidates(const std::vector<std::string>& texts, std::size_t limit) {
    std::map<std::string, std::size_t> index; // phrase → its place in `found`
    std::vector<Candidate> found;
    for (const auto& text : texts) {
        std::set<std::string> seen; // a phrase counts once per subtitle
        for (auto& phrase : phrasesIn(text)) {
            if (!seen.insert(phrase).second)
                continue;
            const auto [at, fresh] = index.emplace(phrase, found.size());
            if (fresh)
                found.push_back({phrase, 0});
            ++found[at->second].count;
        }
    }
    std::erase_if(found, [](const Candidate& candidate) { return candidate.count < 2; });
    std::stable_sort(found.begin(), found.end(),
                     [](const Candidate& a, const Candidate& b) { return a.count > b.count; });
    if (found.size() > limit)
        found.resize(limit);
    return found;
}

std::string system(const std::string& sourceLanguage) {
    return "Preparás la traducción al español de los subtítulos de una película o un episodio, "
           "del " +
           sourceLanguage +
           ". Reconocés a los personajes, con su género, y los nombres y términos que tienen que "
           "traducirse siempre igual. Un nombre que no se traduce lleva el mismo texto como traducción. "
           "Respondés solo con las líneas que te piden, sin comentarios.";
}

std::string prompt(const std::vector<std::string>& texts, const std::vector<Candidate>& candidates) {
    std::string text = "NOMBRES Y TÉRMINOS QUE SE REPITEN (veces que aparecen):\n";
    for (const auto& candidate : candidates)
        text += candidate.phrase + " (" + std::to_string(candidate.count) + ")\n";

    text += "\nLÍNEAS DONDE APARECEN:\n";
    std::set<std::size_t> chosen;
    for (const auto& candidate : candidates) {
        std::size_t taken = 0;
        for (std::size_t i = 0; i < texts.size() && taken < samplesPerCandidate && chosen.size() < maxSamples;
             ++i)
            if (Glossary::occursIn(texts[i], candidate.phrase)) {
                chosen.insert(i);
                ++taken;
            }
    }
    for (const std::size_t i : chosen) {
        std::string line = Text::trimmed(plainText(texts[i]));
        std::replace(line.begin(), line.end(), '\n', ' ');
        text += line + "\n";
    }

    text += "\nRespondé con una línea por dato, solo de estas formas:\n"
            "PERSONAJE: nombre | mujer|hombre|otro\n"
            "TÉRMINO: original | traducción\n"
            "SINOPSIS: de qué trata, en tres oraciones como máximo";
    return text;
}

} // namespace TalvoKit::BriefRequest
