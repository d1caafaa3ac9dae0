/*
 * Follows ASS subtitles through parsing, translation and rendering. Parsing splits the input into
 * events and other lines; texts() hands out the Dialogue texts with codes replaced by
 * placeholders, setTexts() takes the translations in the same order and puts the codes back, and
 * render() writes the file again. Calling texts() first is not required. timingSignature() is
 * compared before and after to prove that nothing but the text changed, and layouts() gives
 * durations and whether line breaks may move. Events are shared pointers, so tests edit them in
 * place through the document.
 */
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <gtest/gtest.h>
#include <memory>
#include <stdexcept>

namespace TalvoKit {
namespace {

using Strings = std::vector<std::string>;

// Has no events section, so the cases append their own. By itself it is refused as holding no
// dialogue. Its styles Format line must not affect how events are split.
const std::string header = "[Script Info]\nTitle: Prueba\n\n[V4+ Styles]\n"
                           "Format: Name, Fontname, Fontsize\nStyle: Default,Arial,20\n\n";

// The columns of events as they should come out of parsing, with the kind spelled as in the input.
struct EventCase {
    std::string name;
    std::string input;
    /// Per event: kind, then its fields.
    std::vector<Strings> events;
    /// The text column of every event.
    size_t textIndex;
};

TEST(AssDocument, FindsEventsWhereverTheFormatPutsThem) {
    // Columns before the text are cut from the front and columns after it from the back, so the
    // text keeps its commas. With Layer, Text, Start, End, the line "0, Hola, che , 0:00:01.00
    // ,0:00:02.00" gives one value from the front and two from the back, leaving " Hola, che ".
    // The other columns are trimmed; the text keeps its leading spaces. Without a Format line in
    // the events section, ten columns are assumed with the text at index 9.
    const std::vector<EventCase> cases = {
        {"standard format, commas in the text",
         header + "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,Hola, qué tal, che",
         {{"Dialogue", "0", "0:00:01.00", "0:00:02.00", "Default", "", "0", "0", "0", "",
           "Hola, qué tal, che"}},
         9},
        {"upper-case section header and kind, trimmed values, verbatim text",
         header + "[EVENTS]\n  DIALOGUE:0 , 0:00:01.00 ,0:00:02.00,Default,,0,0,0,,  dos espacios  ",
         {{"DIALOGUE", "0", "0:00:01.00", "0:00:02.00", "Default", "", "0", "0", "0", "", "  dos espacios"}},
         9},
        {"Text not last: the columns after it are cut at the last commas",
         "[Events]\nFormat: Layer, Text, Start, End\nDialogue: 0, Hola, che , 0:00:01.00 ,0:00:02.00",
         {{"Dialogue", "0", " Hola, che ", "0:00:01.00", "0:00:02.00"}},
         1},
        {"Text not last, too few commas is not an event",
         "[Events]\nFormat: Layer, Text, Start, End\nDialogue: 0,Hola,0:00:01.00\nComment: 0,,1,2",
         {{"Comment", "0", "", "1", "2"}},
         1},
        {"no Text column makes the last column the text",
         "[Events]\nFormat: Start, End, Effect\nComment: 1,2,x,y",
         {{"Comment", "1", "2", "x,y"}},
         2},
        {"empty format line gives one column; the space after the colon is no part of it",
         "[Events]\nFormat:\nDialogue: a,b\nDialogue:  c",
         {{"Dialogue", "a,b"}, {"Dialogue", " c"}},
         0},
        {"too few columns is not an event",
         "[Events]\nDialogue: 0,0:00:01.00,0:00:02.00,Default\nComment: 0,1,2,S,,0,0,0,,c",
         {{"Comment", "0", "1", "2", "S", "", "0", "0", "0", "", "c"}},
         9},
        {"Dialogue outside the events section is not an event; another section closes it",
         "Dialogue: 0,1,2,S,,0,0,0,,antes\n[Script Info]\nDialogue: 0,1,2,S,,0,0,0,,info\n[Events]\n"
         "Dialogue: 0,1,2,S,,0,0,0,,sí\n[Fonts]\nDialogue: 0,1,2,S,,0,0,0,,después",
         {{"Dialogue", "0", "1", "2", "S", "", "0", "0", "0", "", "sí"}},
         9},
        {"the styles format line does not govern events",
         "[V4+ Styles]\nFormat: Name, Text\n[Events]\nDialogue: 0,1,2,S,,0,0,0,,x",
         {{"Dialogue", "0", "1", "2", "S", "", "0", "0", "0", "", "x"}},
         9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto document = AssDocument::parse(c.input);
        // Stops the test on a mismatch, since the loop below indexes both lists.
        ASSERT_EQ(document->events.size(), c.events.size()) << c.name;
        for (size_t k = 0; k < c.events.size(); ++k) {
            const auto& event = *document->events[k];
            // The kind is put in front of the fields so that one comparison covers the whole
            // event.
            Strings actual = {event.kind};
            actual.insert(actual.end(), event.fields.begin(), event.fields.end());
            EXPECT_EQ(actual, c.events[k]) << c.name;
            EXPECT_EQ(event.textIndex, c.textIndex) << c.name;
        }
    }
}

TEST(AssDocument, RenderNormalisesEventLinesAndKeepsEverythingElse) {
    // Mixes what rendering tidies with what it must leave alone: a missing or doubled space after
    // the colon, padded times, a Dialogue line with too few columns and a comment line.
    const std::string input = header +
                              "[Events]\r\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                              "MarginV, Effect, Text\r\n"
                              "Dialogue:0, 0:00:01.00 ,0:00:02.00,Default,,0,0,0,, con espacio\r\n"
                              "Comment:  0,0:00:03.00,0:00:04.00,Default,,0,0,0,,nota\r\n"
                              "Dialogue: 0,0:00:05.00,0:00:06.00,Default\r\n"
                              "; comentario\r\n";
    const auto document = AssDocument::parse(input);
    // Events are rebuilt as kind, colon, one space and the joined columns, so the padding around
    // the start time is gone while the space before "con espacio" stays as part of the text. The
    // short Dialogue line did not become an event and is copied as an ordinary line.
    EXPECT_EQ(document->render(), header +
                                      "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, "
                                      "MarginV, Effect, Text\n"
                                      "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,, con espacio\n"
                                      "Comment: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,nota\n"
                                      "Dialogue: 0,0:00:05.00,0:00:06.00,Default\n"
                                      "; comentario\n");
}

TEST(AssDocument, OnlyDialogueIsTranslatedAndCodesComeBack) {
    auto document = AssDocument::parse("[Events]\n"
                                       "Dialogue: 0,1,2,S,,0,0,0,,{\\i1}Hola{\\i0}\\NChau\n"
                                       "Comment: 0,1,2,S,,0,0,0,,{\\i1}nota\n"
                                       "dialogue: 0,3,4,S,,0,0,0,,a\\hb\\nc\n");
    // The kind is matched without regard to case, so "dialogue" counts; the Comment does not.
    EXPECT_EQ(document->translatable().size(), 2U);
    // Placeholder numbers start again at 0 for each event. Both break codes look alike to the
    // translator, as a plain line feed.
    EXPECT_EQ(document->texts(), (Strings{"⟪0⟫Hola⟪1⟫\nChau", "a⟪0⟫b\nc"}));
    const auto timing = document->timingSignature();
    // The second text has two breaks where the original had one. The first takes the recorded "\n"
    // and the extra one takes "\N".
    document->setTexts({"⟪0⟫Hello⟪1⟫\nBye", "Tres\nlíneas\nahora"});
    // The hard space lost its placeholder, so it goes in front; the added line gets "\N".
    EXPECT_EQ(document->render(), "[Events]\n"
                                  "Dialogue: 0,1,2,S,,0,0,0,,{\\i1}Hello{\\i0}\\NBye\n"
                                  "Comment: 0,1,2,S,,0,0,0,,{\\i1}nota\n"
                                  "dialogue: 0,3,4,S,,0,0,0,,\\hTres\\nlíneas\\Nahora\n");
    EXPECT_EQ(document->timingSignature(), timing);
}

TEST(AssDocument, RenderPlacesEventsAmongTheOtherLines) {
    const auto parsed = AssDocument::parse("[Events]\n"
                                           "Dialogue: 0,1,2,S,,0,0,0,,uno\n"
                                           "; nota\n"
                                           "Dialogue: 0,3,4,S,,0,0,0,,dos\n");
    // Event lines are taken out of the list and the other lines close up. The last entry is empty
    // because the input ends with a line feed; it is what makes rendering end with one too.
    EXPECT_EQ(parsed->lines, (Strings{"[Events]", "; nota", ""}));
    // Events handed over in any order are written in their places.
    const AssDocument reversed(parsed->lines, {parsed->events[1], parsed->events[0]});
    EXPECT_EQ(reversed.render(), parsed->render());
    // Two events for one place: the last one handed over is written.
    const auto moved = std::make_shared<AssEvent>(*parsed->events[1]);
    // Places count from 0 over the whole file, events included: "[Events]" is 0, so 1 is where
    // "uno" stands.
    moved->lineNumber = 1;
    const AssDocument twice(parsed->lines, {parsed->events[0], moved});
    EXPECT_EQ(twice.render(), "[Events]\nDialogue: 0,3,4,S,,0,0,0,,dos\n; nota\n");
    // An event placed past every line has nowhere to go.
    const auto far = std::make_shared<AssEvent>(*parsed->events[0]);
    far->lineNumber = 5;
    // Three lines and one event fill places 0 to 3, so 5 cannot be reached and rendering throws
    // instead of losing the event silently.
    EXPECT_THROW(AssDocument(parsed->lines, {far}).render(), std::out_of_range);
}

TEST(AssDocument, TimingSignatureHoldsEverythingButTheText) {
    auto document =
        AssDocument::parse("[Events]\nComment: 0,0:00:01.00,0:00:02.00,Default,Ana,1,2,3,fx,texto\n");
    const auto signature = document->timingSignature();
    ASSERT_EQ(signature.size(), 1U);
    // Comments are part of the signature too, although they are not translated. The kind comes
    // first, then the nine columns other than the text.
    EXPECT_EQ(signature[0].fields,
              (Strings{"Comment", "0", "0:00:01.00", "0:00:02.00", "Default", "Ana", "1", "2", "3", "fx"}));
    document->events[0]->fields[9] = "otro texto";
    EXPECT_EQ(document->timingSignature(), signature);
    // Index 3 is the style, so a change there must show. The signature taken earlier is a snapshot
    // and does not follow the edit.
    document->events[0]->fields[3] = "Cartel";
    EXPECT_NE(document->timingSignature(), signature);
}

TEST(AssDocument, ATextColumnBeforeOthersNeverLetsATranslationMoveAField) {
    // With the text in the middle, a comma in a translation could be mistaken for a column
    // separator, which would shift the end time and the style.
    const std::string input = "[Events]\nFormat: Layer, Start, Text, End, Style\n"
                              "Dialogue: 0,0:00:01.00,Hola, che,0:00:02.00,Default\n";
    auto document = AssDocument::parse(input);
    const auto signature = document->timingSignature();
    EXPECT_EQ(signature[0].fields, (Strings{"Dialogue", "0", "0:00:01.00", "0:00:02.00", "Default"}))
        << "the columns after the text are verified too";
    document->texts();
    // Adds two commas to the one in the original text.
    document->setTexts({"Hola, che, ¿qué tal?, bien"});
    EXPECT_EQ(document->timingSignature(), signature);
    const auto rendered = document->render();
    EXPECT_EQ(rendered, "[Events]\nFormat: Layer, Start, Text, End, Style\n"
                        "Dialogue: 0,0:00:01.00,Hola, che, ¿qué tal?, bien,0:00:02.00,Default\n");
    // Reading the output again is the real proof: two columns are cut from each side, and
    // everything between them is the text.
    const auto reread = AssDocument::parse(rendered);
    EXPECT_EQ(reread->timingSignature(), signature);
    EXPECT_EQ(reread->events[0]->fields[2], "Hola, che, ¿qué tal?, bien");
    // The end time stands after the text, and a change to it must be noticed as well.
    document->events[0]->fields[3] = "0:00:03.00";
    EXPECT_NE(document->timingSignature(), signature);
}

TEST(AssDocument, SetTextsWithoutTextsStillPutsTheTextsCodesBack) {
    // The codes come from the event's own text, not from an earlier texts() call.
    auto document = AssDocument::parse("[Events]\nDialogue: 0,1,2,S,,0,0,0,,{\\i1}x\\ny\n");
    // Only the placeholder and a line feed are handed in; the block and the lower-case break
    // letter come from the text still stored in the event.
    document->setTexts({"⟪0⟫uno\ndos"});
    EXPECT_EQ(document->events[0]->fields[9], "{\\i1}uno\\ndos");
}

TEST(AssDocument, ErrorsCarryTheirMessages) {
    for (const std::string& input :
         Strings{"", header, "Dialogue: 0,1,2,S,,0,0,0,,fuera\n", "[Events]\nFormat: a, b\n"}) {
        try {
            AssDocument::parse(input);
            // Records the failure without throwing, so the remaining inputs are still tried.
            ADD_FAILURE() << "parsed: " << input;
        } catch (const SubtitleError& error) {
            EXPECT_EQ(error.kind(), SubtitleError::Kind::empty);
            EXPECT_STREQ(error.what(), "El archivo ASS no contiene líneas de diálogo.");
        }
    }
    // A file with comments alone parses, because they are events; it just has nothing to
    // translate.
    auto comments = AssDocument::parse("[Events]\nComment: 0,1,2,S,,0,0,0,,solo notas\n");
    EXPECT_TRUE(comments->texts().empty());
    try {
        // The count must equal the number of Dialogue events, here zero. A mismatch is refused and
        // the comment keeps its text.
        comments->setTexts({"a", "b"});
        ADD_FAILURE() << "accepted two texts";
    } catch (const SubtitleError& error) {
        EXPECT_STREQ(error.what(), "Se esperaban 0 textos y llegaron 2");
    }
    EXPECT_EQ(comments->events[0]->fields[9], "solo notas");
}

TEST(AssDocument, LayoutCodesAndDrawingsStayInPlaceAndNeverReachTheTranslator) {
    auto document = AssDocument::parse("[Events]\n"
                                       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\\N\\NArriba\n"
                                       "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Abajo\\N\\h\n"
                                       "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,"
                                       "{\\p1}m 0 0 l 100 0 100 100 0 100{\\p0}Cartel\n");
    const auto texts = document->texts();
    // Breaks and hard spaces at either end are held back entirely, without a placeholder. The
    // drawing commands between the two blocks get one of their own, so they are not offered as
    // words to translate.
    EXPECT_EQ(texts, (Strings{"Arriba", "Abajo", "⟪0⟫⟪1⟫⟪2⟫Cartel"}));
    document->setTexts({"Up", "Down", "⟪0⟫⟪1⟫⟪2⟫Sign"});
    EXPECT_EQ(document->render(), "[Events]\n"
                                  "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,\\N\\NUp\n"
                                  "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,Down\\N\\h\n"
                                  "Dialogue: 0,0:00:05.00,0:00:06.00,Default,,0,0,0,,"
                                  "{\\p1}m 0 0 l 100 0 100 100 0 100{\\p0}Sign\n");
    // A model that drops the drawing's placeholder gets it back at the front, never as words.
    document->setTexts({"Up", "Down", "Sign"});
    // With all three placeholders missing, the pieces go in front in their original order, which
    // keeps the drawing between the blocks that switch it on and off.
    EXPECT_NE(document->render().find("{\\p1}m 0 0 l 100 0 100 100 0 100{\\p0}Sign"), std::string::npos);
}

TEST(AssDocument, ATextColumnFirstIsStableOverRounds) {
    // Found by the fuzzer: the space rendering writes after the colon became the text's own.
    const std::string input = "[events]\r\nformat:  Text, End\r\ndialogue: 0:00:01.00,events]\r\n"
                              "formattar0t, Text, End\r\ndi\ndialogue: 0:fo]0:0enart,t En";
    // The first rendering may tidy the input, so stability is asked of the second: it must
    // reproduce the first byte for byte. A space gained in each round would break this.
    const auto rendered = AssDocument::parse(input)->render();
    EXPECT_EQ(AssDocument::parse(rendered)->render(), rendered);
    EXPECT_EQ(AssDocument::parse(rendered)->events.at(0)->fields.at(0), "0:00:01.00");
}

TEST(AssDocument, FFmpegOutputRoundTripsByteForByteButForLineEndings) {
    // ffmpeg writes "\r\n" line endings; a rendering has "\n" only.
    const auto original = Files::readAll(DORAVIVA_FIXTURES "/subtitles/ffmpeg.ass");
    // Makes sure the fixture really has these endings; without them the conversion below would
    // test nothing.
    ASSERT_NE(original.find("\r\n"), std::string::npos);
    const auto file = Text::unifiedLineEndings(original);
    auto document = AssDocument::parse(file);
    ASSERT_EQ(document->events.size(), 3U);
    EXPECT_EQ(document->render(), file);
    const auto timing = document->timingSignature();
    // Feeding the texts back unchanged must be a no-op, which checks taking codes out and putting
    // them back on real output.
    document->setTexts(document->texts());
    EXPECT_EQ(document->render(), file);
    EXPECT_EQ(AssDocument::parse(document->render())->timingSignature(), timing);
}

TEST(AssDocument, LayoutsTellEachDialoguesTimeAndWhetherItsBreaksMayMove) {
    // The Comment lasts eight seconds and sits between the first two Dialogues, so counting it by
    // mistake would show in layouts[1].seconds. The last four lines differ in whether their codes
    // place the text on screen.
    const std::string events =
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:01.00,0:00:03.50,Default,,0,0,0,,Dos\\Nlíneas\n"
        "Comment: 0,0:00:01.00,0:00:09.00,Default,,0,0,0,,nota\n"
        "Dialogue: 0,0:00:04.00,0:00:05.00,Default,,0,0,0,,Se envuelve solo\n"
        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,{\\pos(10,20)}Arriba\\Nfijo\n"
        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,{\\an8}Arriba\\Ncentrado\n"
        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,{\\an2\\i1}Abajo\\Ncomo siempre\n"
        "Dialogue: 0,0:00:06.00,0:00:07.00,Default,,0,0,0,,{\\move(1,2,3,4)}Se\\Nmueve\n";
    // Only WrapStyle 2 turns automatic wrapping off; a script that does not name a style wraps.
    for (const auto& [info, wrapsItself] : std::vector<std::pair<std::string, bool>>{
             {"", true}, {"WrapStyle: 0\n", true}, {"WrapStyle: 3\n", true}, {"WrapStyle: 2\n", false}}) {
        SCOPED_TRACE(info);
        const auto document = AssDocument::parse("[Script Info]\n" + info + "\n" + events);
        const auto layouts = document->layouts();
        ASSERT_EQ(layouts.size(), 6U) << "one per Dialogue, Comments left out";
        EXPECT_DOUBLE_EQ(layouts[0].seconds, 2.5);
        EXPECT_DOUBLE_EQ(layouts[1].seconds, 1.0);
        // An explicit break shows the line was broken by hand, so its breaks may move. A line
        // without one is left to the player when the script wraps. \pos, \move and \an8 fix the
        // layout, whereas \an2 is the usual bottom centre and does not.
        EXPECT_EQ((std::vector<bool>{layouts[0].rebreakable, layouts[1].rebreakable, layouts[2].rebreakable,
                                     layouts[3].rebreakable, layouts[4].rebreakable, layouts[5].rebreakable}),
                  (std::vector<bool>{true, !wrapsItself, false, false, true, false}))
            << "positioned events never; one without \\N only where the script does not wrap";
    }
}

TEST(AssDocument, LayoutsReadTheTimesWhereTheFormatPutsThem) {
    const auto document = AssDocument::parse(
        "[Events]\nFormat: Text, End, Start\nDialogue: Hola, che,0:00:10.25 , 0:00:02.00\nDialogue: x,mal,0:00:01.00\n");
    const auto layouts = document->layouts();
    ASSERT_EQ(layouts.size(), 2U);
    // End comes before Start in this format: 10.25 minus 2 gives 8.25, with the padding around the
    // times ignored.
    EXPECT_DOUBLE_EQ(layouts[0].seconds, 8.25);
    EXPECT_DOUBLE_EQ(layouts[1].seconds, 0.0) << "an unreadable time gives no duration";
}

} // namespace
} // namespace TalvoKit
