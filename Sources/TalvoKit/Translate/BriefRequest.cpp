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
        "i",    "i'm",   "i'll",   "i've",  "i'd", "ok",  "okay",  "oh",   "hey",    "mr",  "mrs",
        "ms",   "dr",    "sir",    "the",   "a",   "an",  "and",   "but",  "or",     "yes", "no",
        "well", "so",    "what",   "why",   "how", "who", "where", "when", "please", "hi",  "hello",
        "god",  "thank", "thanks", "sorry", "uh",  "um",  "mom",   "dad"};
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

/// The runs of capitalised words of one subtitle. A run inside a sentence is surely a name or a
/// term; one that starts a sentence may be one («Arya, wait») or just a capital («Then»), so it
/// is kept apart, and so is a run such as «Tell Arya» whose tail after the first word is surely
/// one.
struct Phrases {
    std::vector<std::string> sure;
    std::vector<std::string> maybe;
};

Phrases phrasesIn(const std::string& text) {
    static const Regex word(R"([\p{L}\p{M}]+(?:['’][\p{L}\p{M}]+)*)");
    const std::string plain = plainText(text);
    Phrases phrases;
    std::vector<std::string> run;
    bool runStartsSentence = false;
    const auto close = [&] {
        if (run.empty())
            return;
        (runStartsSentence ? phrases.maybe : phrases.sure).push_back(Text::joined(run, " "));
        if (run.size() >= 2 && runStartsSentence)
            phrases.sure.push_back(Text::joined(std::vector(run.begin() + 1, run.end()), " "));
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
    struct Count {
        std::size_t firstSeen;
        std::size_t sure = 0;
        std::size_t maybe = 0;
    };
    std::map<std::string, Count> counts;
    for (const auto& text : texts) {
        const auto [sure, maybe] = phrasesIn(text);
        std::set<std::string> seen; // a phrase counts once per subtitle
        for (const auto* list : {&sure, &maybe})
            for (const auto& phrase : *list) {
                if (!seen.insert(phrase).second)
                    continue;
                auto& count = counts.try_emplace(phrase, Count{counts.size()}).first->second;
                ++(list == &sure ? count.sure : count.maybe);
            }
    }
    std::vector<std::pair<std::size_t, Candidate>> found; // first seen, candidate
    for (const auto& [phrase, count] : counts)
        if (count.sure >= 1 && count.sure + count.maybe >= 2)
            found.push_back({count.firstSeen, {phrase, count.sure + count.maybe}});
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.second.count != b.second.count ? a.second.count > b.second.count : a.first < b.first;
    });
    std::vector<Candidate> chosen;
    for (std::size_t i = 0; i < found.size() && i < limit; ++i)
        chosen.push_back(std::move(found[i].second));
    return chosen;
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
