/*
 * Feeds 3000 generated inputs to both subtitle parsers and to the ASS text protection, expecting a
 * document or a SubtitleError and nothing else. What parses is given texts, rendered and parsed
 * again, and its timing must come back the same. The generator and the test share one random
 * sequence, so adding a draw or a list entry changes the inputs that follow it.
 */
#include "TalvoKit/Subtitles/Ass/AssDocument.h"
#include "TalvoKit/Subtitles/Ass/AssText.h"
#include "TalvoKit/Subtitles/SrtDocument.h"
#include "TalvoKit/Subtitles/SubtitleError.h"

#include <gtest/gtest.h>
#include <random>

namespace TalvoKit {
namespace {

/// Inputs built line by line from the lines that steer the parsers, then damaged with fragments
/// and bytes that are not UTF-8 dropped in anywhere.
std::string stitched(std::mt19937& random) {
    // Besides plain text these hold ASS override marks, numbered placeholders, one of them with a
    // number too large for 64 bits, a byte-order mark, and lone bytes that cannot stand by
    // themselves in UTF-8.
    static const std::vector<std::string> fragments = {" ",
                                                       "\t",
                                                       "\u00A0",
                                                       "1",
                                                       ",",
                                                       "{",
                                                       "}",
                                                       "{\\i1}",
                                                       "\\N",
                                                       "\\n",
                                                       "\\h",
                                                       "\\",
                                                       "⟪",
                                                       "⟫",
                                                       "⟪0⟫",
                                                       "⟪99999999999999999999⟫",
                                                       "ñ",
                                                       "😀",
                                                       "\xFF",
                                                       "\xC3",
                                                       "\xEF\xBB\xBF",
                                                       "-->",
                                                       ":",
                                                       "[",
                                                       "]",
                                                       "texto"};
    // The empty line is listed twice to come up twice as often as any other, since blank lines
    // separate cues. Well-formed timing and event lines sit beside near misses such as "Dialogue:
    // 0,1,2", which has too few fields.
    static const std::vector<std::string> lines = {
        "",
        "",
        "1",
        "42",
        " 7 ",
        "00:00:01,000 --> 00:00:02,000",
        "00:00:01.5-->00:00:02.25 X1:1",
        "-1:00:00,000 --> 100:00:00,000X",
        "00:00:01,000 --> nope",
        "[Events]",
        "[EVENTS]",
        "[Script Info]",
        "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text",
        "Format: Start, Text, End",
        "Format: Start, End",
        "Format:",
        "Dialogue: 0,1,2,S,,0,0,0,,",
        "DIALOGUE:1,2,",
        "Comment: 0,1,2,S,,0,0,0,,",
        "Dialogue: 0,1,2"};
    const auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
    // One ending serves the whole input: CRLF in about 4 of 16 cases, CR in 3 and LF in 9, because
    // the second draw happens only when the first fails.
    const std::string eol = random() % 4 == 0 ? "\r\n" : random() % 4 == 0 ? "\r" : "\n";
    std::string out;
    // From 0 to 29 lines; zero gives an empty input, which the parsers must also cope with.
    const auto count = random() % 30;
    for (unsigned i = 0; i < count; ++i) {
        out += pick(lines);
        for (auto extra = random() % 4; extra > 0; --extra)
            out += pick(fragments);
        out += eol;
    }
    // The emptiness check comes before the modulo by the size, which would otherwise divide by
    // zero. The position counts bytes, so a fragment can land inside a multi-byte character and
    // split it.
    for (auto damage = random() % 3; damage > 0 && !out.empty(); --damage)
        out.insert(random() % out.size(), pick(fragments));
    return out;
}

TEST(SubtitleRobustness, AnyInputEndsInADocumentOrASubtitleError) {
    // A fixed seed, so that a failing input comes up again on the next run of the same build.
    std::mt19937 random(2026);
    int srtDocuments = 0;
    int assDocuments = 0;
    for (int i = 0; i < 3000; ++i) {
        const auto input = stitched(random);
        try {
            auto document = SrtDocument::parse(input);
            ++srtDocuments;
            auto texts = document->texts();
            document->setTexts(texts);
            const auto again = SrtDocument::parse(document->render());
            // Must stop the test on a mismatch, because the loop below indexes both cue lists by
            // the size of one.
            ASSERT_EQ(again->cues.size(), document->cues.size()) << input;
            for (size_t k = 0; k < again->cues.size(); ++k) {
                EXPECT_EQ(again->cues[k].start, document->cues[k].start) << input;
                EXPECT_EQ(again->cues[k].end, document->cues[k].end) << input;
                // A text line that reads as a timing line is written so that it cannot be one.
                EXPECT_EQ(again->cues[k].text, SrtDocument::writtenText(document->cues[k].text)) << input;
            }
        } catch (const SubtitleError&) {
        }
        // A separate try, so an input refused as SubRip is still tried as ASS.
        try {
            auto document = AssDocument::parse(input);
            ++assDocuments;
            auto texts = document->texts();
            // Placeholders in reverse order and around an added line break, whether or not the
            // event has tokens with those numbers. Only the timing has to survive this.
            for (auto& text : texts)
                text = "⟪1⟫" + text + "\n⟪0⟫";
            document->setTexts(texts);
            EXPECT_EQ(AssDocument::parse(document->render())->timingSignature(), document->timingSignature())
                << input;
        } catch (const SubtitleError&) {
        }
        // Outside both try blocks: these two calls may not throw even a SubtitleError. The raw
        // input stands in for a translated text, so its placeholders need not match the tokens.
        const auto protectedText = AssText::protect(input);
        AssText::restore(input, protectedText.tokens, protectedText.breaks);
    }
    // The inputs must reach the deep paths, not only the rejections.
    EXPECT_GT(srtDocuments, 100);
    EXPECT_GT(assDocuments, 100);
}

} // namespace
} // namespace TalvoKit
