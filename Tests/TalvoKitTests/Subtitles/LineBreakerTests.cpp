#include "TalvoKit/Subtitles/CueTime.h"
#include "TalvoKit/Subtitles/LineBreaker.h"
#include "TalvoKit/Subtitles/ReadingSpeed.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace TalvoKit;

namespace {

/// The text with every blank taken out: a re-break may change nothing else.
std::string withoutBlanks(std::string text) {
    std::erase_if(text, [](char c) { return c == ' ' || c == '\n' || c == '\t'; });
    return text;
}

struct Case {
    const char* name;
    const char* text;
    const char* expected;
};

class LineBreakerCases : public testing::TestWithParam<Case> {};

TEST_P(LineBreakerCases, BreaksAsASpanishSubtitleIsSet) {
    const LineBreaker breaker(LineLimits{}, {"Banco Central de la República"});
    const Case& c = GetParam();
    const std::string broken = breaker.rebreak(c.text);
    EXPECT_EQ(broken, c.expected);
    EXPECT_EQ(withoutBlanks(broken), withoutBlanks(c.text)) << "only line breaks may change";
}

INSTANTIATE_TEST_SUITE_P(
    SpanishCues, LineBreakerCases,
    testing::Values(
        Case{"fitting_text_is_left_as_it_is", "No sé.\nVamos.", "No sé.\nVamos."},
        Case{"three_short_lines_that_fit_one_become_one", "Sí,\nya\nvoy.", "Sí, ya voy."},
        Case{"long_line_is_split_balanced_lower_longer",
             "Nunca pensé que iba a volver a esta ciudad después de tantos años",
             "Nunca pensé que iba a volver\na esta ciudad después de tantos años"},
        Case{"break_goes_after_punctuation_when_near",
             "Te lo dije mil veces, pero nunca me hiciste caso en nada",
             "Te lo dije mil veces,\npero nunca me hiciste caso en nada"},
        Case{"never_after_an_article_or_preposition",
             "Mañana a la mañana vamos a ir con los chicos hasta la casa del abuelo",
             "Mañana a la mañana vamos a ir\ncon los chicos hasta la casa del abuelo"},
        Case{"capitals_hang_as_well", "MAÑANA A LA MAÑANA VAMOS A IR CON LOS CHICOS HASTA LA CASA DEL ABUELO",
             "MAÑANA A LA MAÑANA VAMOS A IR\nCON LOS CHICOS HASTA LA CASA DEL ABUELO"},
        Case{"model_break_over_the_width_is_moved",
             "Si no encontramos el camino antes de la noche,\nvamos a tener problemas",
             "Si no encontramos el camino antes\nde la noche, vamos a tener problemas"},
        Case{"only_hanging_breaks_left_one_is_taken_within_the_width",
             "Si no encontramos el camino antes de que caiga la noche vamos a tener problemas",
             "Si no encontramos el camino antes de\nque caiga la noche vamos a tener problemas"},
        Case{
            "tags_count_nothing_and_are_never_split",
            "<i>Nunca pensé que iba a volver a esta ciudad <font color=\"red\">después</font> de tantos años</i>",
            "<i>Nunca pensé que iba a volver\na esta ciudad <font color=\"red\">después</font> de tantos años</i>"},
        Case{"placeholders_count_nothing",
             "⟪0⟫Nunca pensé que iba a volver a esta ciudad⟪1⟫ después de tantos años",
             "⟪0⟫Nunca pensé que iba a volver\na esta ciudad⟪1⟫ después de tantos años"},
        Case{"a_protected_name_stays_on_one_line",
             "Mañana tenemos que ir al Banco Central de la República sin falta",
             "Mañana tenemos que ir\nal Banco Central de la República sin falta"},
        Case{"two_speakers_keep_one_dash_line_each",
             "- ¿Vas a venir a la fiesta del sábado?\n- No sé,\ncapaz que sí.",
             "- ¿Vas a venir a la fiesta del sábado?\n- No sé, capaz que sí."},
        Case{"two_speakers_too_long_for_a_line_each_are_left",
             "- ¿Vas a venir a la fiesta del sábado a la noche en la casa de Juan?\n- No sé.",
             "- ¿Vas a venir a la fiesta del sábado a la noche en la casa de Juan?\n- No sé."},
        Case{"text_that_cannot_fit_is_spread_over_two_lines",
             "Esto es lo que pasa cuando uno no escucha nada de lo que le dicen los que saben de verdad",
             "Esto es lo que pasa cuando uno no escucha nada\nde lo que le dicen los que saben de verdad"}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(LineBreaker, FitsCountsVisibleCharactersAndLines) {
    const LineBreaker breaker(LineLimits{.maxLineLength = 10, .maxLines = 2});
    EXPECT_TRUE(breaker.fits("<i>diez letra</i>"));
    EXPECT_TRUE(breaker.fits("⟪0⟫canción ñú"));
    EXPECT_FALSE(breaker.fits("once letras"));
    EXPECT_FALSE(breaker.fits("a\nb\nc"));
    EXPECT_EQ(LineBreaker::visibleLength("{\\an8}<b>ñandú</b>"), 5U);
}

TEST(LineBreaker, NarrowerLimitsMakeMoreLines) {
    const LineBreaker breaker(LineLimits{.maxLineLength = 25, .maxLines = 3});
    const std::string broken =
        breaker.rebreak("Nunca pensé que iba a volver a esta ciudad después de tantos años");
    EXPECT_EQ(broken, "Nunca pensé que iba\na volver a esta ciudad\ndespués de tantos años");
}

TEST(ReadingSpeed, CountsWhatIsReadPerSecond) {
    EXPECT_EQ(ReadingSpeed::characters("<i>Hola,</i>\n⟪0⟫¿qué tal?"), 14U);
    EXPECT_NEAR(*ReadingSpeed::of("<i>Hola,</i>\n¿qué tal?", 1.4), 10.0, 1e-9);
    EXPECT_FALSE(ReadingSpeed::of("Hola", 0).has_value());
    EXPECT_EQ(ReadingSpeed::budget(2.5, 17), 42U);
    EXPECT_EQ(ReadingSpeed::described(21.44), "21,4");
    EXPECT_EQ(ReadingSpeed::described(17), "17");
}

TEST(CueTime, ReadsTheTimesOfBothFormatsAndNoOtherText) {
    EXPECT_EQ(CueTime::seconds("01:02:03,500"), 3723.5);
    EXPECT_EQ(CueTime::seconds(" 0:00:01.25 "), 1.25);
    EXPECT_EQ(CueTime::seconds("0:00:07"), 7.0);
    // A minus in any field read as a negative time, and a speed from it (found by fuzzing).
    for (const char* bad : {"0:00:-1.4", "0:-1:00,000", "-1:00:00,000", "0:00:01.-4", "0:00", "", "a:b:c"})
        EXPECT_EQ(CueTime::seconds(bad), std::nullopt) << bad;
    EXPECT_EQ(CueTime::duration("0:00:02.00", "0:00:01.00"), 0.0) << "an end before its start lasts nothing";
}

} // namespace
