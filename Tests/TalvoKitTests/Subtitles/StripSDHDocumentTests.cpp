/*
 * Runs StripSDH over whole parsed documents rather than loose text. The tests parse SubRip or ASS
 * source, strip it, and compare the returned document, its count of removed entries or the error
 * message with literal values. The SubRip tests downcast the result to SrtDocument to reach its
 * cues. Where verifySubset is called, the full document goes first and the stripped one second,
 * since it looks for times in the second that the first lacks.
 */
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/StripSDH.h"
#include "TalvoKit/Subtitles/SubtitleError.h"
#include "TalvoKit/Subtitles/Subtitles.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

// Gives the text of the SubtitleError that the action throws. A call that wrongly succeeds yields
// "(no error)", which matches no expected message, so the comparison fails instead of passing
// unnoticed. Other exception types go through to the test runner.
std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const SubtitleError& error) {
        return error.what();
    }
    return "(no error)";
}

// Cues 1 and 3 hold nothing but a description or notes and must go. Cue 2 adds coordinates after
// its times, and cue 4 has two dashed speakers, one with a parenthesised description and one with
// a label.
const char* subRip = "1\n00:00:01,000 --> 00:00:02,000\n[DOOR SLAMS]\n\n"
                     "2\n00:00:03,000 --> 00:00:04,000 X1:10\nJOHN: Hello.\n\n"
                     "3\n00:00:05,000 --> 00:00:06,000\n♪ ♪\n\n"
                     "4\n00:00:07,000 --> 00:00:08,000\n- (sighs) Fine.\n- MARY: Good.\n";

TEST(StripSDHDocuments, ACueWhoseRemovalWouldLeaveATimingLineKeepsItsText) {
    // Found by the fuzzer: a bracket over a blank line, then what reads as a timing line once it
    // is gone; written so, the file would read as another cue, or not at all.
    const std::string text = "[MUS\n\nIC]00:00:05,000 --> 00:00:06,000";
    auto document = SrtDocument::parse("1\n00:00:01,000 --> 00:00:02,000\n" + text +
                                       "\n\n2\n00:00:03,000 --> 00:00:04,000\n[SIGHS] Fine.\n");
    // The blank line inside the bracket must not end the cue, so the source has to parse as two
    // cues before the stripping means anything.
    ASSERT_EQ(document->cues.size(), 2U);
    const auto result = StripSDH::apply(*document, true);
    const auto& stripped = dynamic_cast<const SrtDocument&>(*result.document);
    ASSERT_EQ(stripped.cues.size(), 2U);
    EXPECT_EQ(stripped.cues[0].text, text);
    EXPECT_EQ(stripped.cues[1].text, "Fine.");
    EXPECT_EQ(SrtDocument::parse(stripped.render())->cues.size(), 2U);
}

TEST(StripSDHDocuments, SubRipDropsEmptiedCuesAndRenumbers) {
    auto document = SrtDocument::parse(subRip);
    const auto result = StripSDH::apply(*document, true);
    EXPECT_EQ(result.removed, 2);
    const auto& stripped = dynamic_cast<const SrtDocument&>(*result.document);
    ASSERT_EQ(stripped.cues.size(), 2U);
    // The cue that was number 2 is now 1. Its coordinates keep their leading space, so the timing
    // line can be written back as it was.
    EXPECT_EQ(stripped.cues[0], (SrtCue{"1", "00:00:03,000", "00:00:04,000", " X1:10", "Hello."}));
    EXPECT_EQ(stripped.cues[1].number, "2");
    EXPECT_EQ(stripped.cues[1].start, "00:00:07,000");
    EXPECT_EQ(stripped.cues[1].text, "- Fine.\n- Good.");
    EXPECT_EQ(document->cues.size(), 4U) << "the input is not changed";
    // Renumbering must not count as an invention: the cue at 00:00:03,000 has a number here that
    // it did not have in the source.
    EXPECT_NO_THROW(StripSDH::verifySubset(*document, *result.document));

    // Without the parentheses option "(sighs)" stays, but the label "MARY:" still goes.
    const auto keepingParens = StripSDH::apply(*document, false);
    EXPECT_EQ(dynamic_cast<const SrtDocument&>(*keepingParens.document).cues[1].text,
              "- (sighs) Fine.\n- Good.");
}

TEST(StripSDHDocuments, AnAllDescriptiveTrackIsRefused) {
    auto document = SrtDocument::parse(
        "1\n00:00:01,000 --> 00:00:02,000\n[MUSIC]\n\n2\n00:00:03,000 --> 00:00:04,000\n♪\n");
    EXPECT_EQ(
        messageOf([&] { StripSDH::apply(*document, true); }),
        "Al quitar las descripciones no quedó ningún subtítulo: la pista era íntegramente descriptiva.");
}

TEST(StripSDHDocuments, VerifySubsetCatchesAnInventedTime) {
    auto full = SrtDocument::parse(subRip);
    // The start exists in the source, but there the cue ends at 00:00:04,000, not 00:00:04,500, so
    // the pair is refused.
    auto invented = SrtDocument::parse("1\n00:00:03,000 --> 00:00:04,500\nHello.\n");
    EXPECT_EQ(messageOf([&] { StripSDH::verifySubset(*full, *invented); }),
              "La versión sin descripciones inventó un tiempo que no existía en el original: "
              R"(["1", "00:00:03,000", "00:00:04,500", ""])");
}

const std::string assHeader =
    "[Script Info]\nScriptType: v4.00+\n\n[Events]\n"
    "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n";

TEST(StripSDHDocuments, ASSKeepsCommentsAndOverrideOnlyEvents) {
    auto document = AssDocument::parse(
        assHeader + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,[THUNDER]\n"
                    "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,[note]\n"
                    "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\i1}[sigh]{\\i0}\n"
                    "Dialogue: 1,0:00:05.00,0:00:06.00,Default,,0,0,0,,BOB: Hi{\\b1}!\\Nthere\n");
    // A second copy taken before the stripping, so that verifySubset compares with a document that
    // never passed through apply.
    auto full = AssDocument::parse(document->render());
    const auto result = StripSDH::apply(*document, true);
    // Only the THUNDER line counts. The comment is left alone, and the sigh leaves "{\i1}{\i0}"
    // behind, which is not empty, so its event stays.
    EXPECT_EQ(result.removed, 1);
    const auto rendered = result.document->render();
    EXPECT_EQ(rendered, assHeader + "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,[note]\n"
                                    "Dialogue: 0,0:00:03.00,0:00:04.00,Default,,0,0,0,,{\\i1}{\\i0}\n"
                                    "Dialogue: 1,0:00:05.00,0:00:06.00,Default,,0,0,0,,Hi{\\b1}!\\Nthere\n");
    EXPECT_NO_THROW(StripSDH::verifySubset(*full, *result.document));
    const auto reparsed = AssDocument::parse(rendered);
    EXPECT_EQ(reparsed->timingSignature(), result.document->timingSignature()) << "line numbers point right";
}

TEST(StripSDHDocuments, ASSWithOnlyCommentsLeftDoesNotFail) {
    auto document =
        AssDocument::parse(assHeader + "Comment: 0,0:00:02.00,0:00:03.00,Default,,0,0,0,,note\n"
                                       "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,[THUNDER]\n");
    const auto result = StripSDH::apply(*document, true);
    EXPECT_EQ(result.removed, 1);
    // The one entry left is the comment: comments are part of the timing signature, and one is
    // enough for apply not to throw.
    EXPECT_EQ(result.document->timingSignature().size(), 1U);

    auto onlyDescriptions =
        AssDocument::parse(assHeader + "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,[X]\n");
    EXPECT_EQ(messageOf([&] { StripSDH::apply(*onlyDescriptions, true); }),
              "Al quitar las descripciones no quedó ningún diálogo.");
}

} // namespace
} // namespace TalvoKit
