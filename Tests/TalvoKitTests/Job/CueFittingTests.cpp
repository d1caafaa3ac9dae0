#include "TalvoKit/Job/CueFitting.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

/// A film's worth of cues, long enough to be fitted on several threads, and varied so that
/// rebreaking and reading speed each go both ways: every third translation too long for one
/// line, every fifth cue too short for its words, every seventh layout keeping its breaks.
struct LongFilm {
    std::vector<std::string> sources;
    std::vector<std::string> translations;
    std::vector<CueLayout> layouts;

    explicit LongFilm(std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            const std::string n = std::to_string(i);
            sources.push_back("Line " + n + " of the film.");
            translations.push_back(i % 3 == 0
                                       ? "La línea " + n + " de la película, que se alarga más de la cuenta."
                                       : "Línea " + n + ".");
            layouts.push_back({.seconds = i % 5 == 0 ? 0.5 : 3.0, .rebreakable = i % 7 != 0});
        }
    }
};

TEST(CueFitting, ALongFilmIsFittedExactlyAsItsCuesOneByOne) {
    const LongFilm film(20'011);
    CueFitting fitting({}, true, 17);
    fitting.noteLayouts(film.layouts);
    auto translations = film.translations;
    fitting.rebreak(translations, film.sources);
    const auto fast = fitting.tooFast(translations);

    std::vector<std::size_t> expectedFast;
    for (std::size_t i = 0; i < film.sources.size(); ++i) {
        CueFitting alone({}, true, 17);
        alone.noteLayouts({film.layouts[i]});
        std::vector<std::string> one = {film.translations[i]};
        alone.rebreak(one, {film.sources[i]});
        ASSERT_EQ(translations[i], one.front()) << "cue " << i;
        if (!alone.tooFast(one).empty())
            expectedFast.push_back(i);
    }
    std::vector<std::size_t> found;
    for (const auto& cue : fast)
        found.push_back(cue.position);
    EXPECT_EQ(found, expectedFast) << "every fast cue once, in document order";
    EXPECT_NE(translations, film.translations) << "some cues were broken again";
    EXPECT_FALSE(fast.empty());
}

} // namespace
} // namespace TalvoKit
