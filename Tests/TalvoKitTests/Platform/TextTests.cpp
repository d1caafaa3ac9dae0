/*
 * Pins down string helpers by literal input and expected output: trimming, line endings, case,
 * grapheme clusters, decoding to UTF-8, number parsing, and the cleaning and folding of text. The
 * tests share no state, so their order is free; the larger ones walk a table and print the input
 * when a check fails. Decoders and parsers return something that tests as false when they refuse
 * an input, which keeps a refusal apart from an empty result.
 */
#include "TalvoKit/Platform/Text.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

// One input, the result expected of five trimming functions, then the verdict of isBlank. Rows are
// filled by position, so the order of the fields matters.
struct TrimCase {
    std::string input;
    // Both ends, line breaks included. When this is empty, isWhiteSpace has to say yes as well.
    std::string whiteSpace;
    // Spaces and tabs at both ends. A no-break space stays, and a line feed stops the cut:
    // "\t\nhola\r\n" loses its tab and nothing else.
    std::string blanks;
    // The end alone, taking tabs, no-break and ideographic spaces but no line breaks, so "abc
    // \t\n" stays whole.
    std::string trailingSpaces;
    // The same characters as trailingSpaces, taken from both ends.
    std::string spaces;
    std::string trailingWhiteSpace;
    // True for an empty text or one of horizontal spaces; a lone line feed is white space but not
    // blank.
    bool blank;
};

TEST(Text, TrimmingFamiliesDifferInWhatTheyRemove) {
    const std::vector<TrimCase> cases = {
        {"  hola  ", "hola", "hola", "  hola", "hola", "  hola", false},
        {"\t\nhola\r\n", "hola", "\nhola\r\n", "\t\nhola\r\n", "\nhola\r\n", "\t\nhola", false},
        {"\u00A0hola\u00A0", "hola", "\u00A0hola\u00A0", "\u00A0hola", "hola", "\u00A0hola", false},
        {"\u3000hola\u3000", "hola", "\u3000hola\u3000", "\u3000hola", "hola", "\u3000hola", false},
        {"", "", "", "", "", "", true},
        {" \t ", "", "", "", "", "", true},
        {"\u00A0\t\u2003", "", "\u00A0\t\u2003", "", "", "", true},
        {"\n", "", "\n", "\n", "\n", "", false},
        {"a b", "a b", "a b", "a b", "a b", "a b", false},
        {"abc \t\n", "abc", "abc \t\n", "abc \t\n", "abc \t\n", "abc", false},
        {"\r\u2028\u00A0", "", "\r\u2028\u00A0", "\r\u2028", "\r\u2028", "", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Text::trimmed(c.input), c.whiteSpace) << c.input;
        EXPECT_EQ(Text::trimmedBlanks(c.input), c.blanks) << c.input;
        EXPECT_EQ(Text::trimmedTrailingSpaces(c.input), c.trailingSpaces) << c.input;
        EXPECT_EQ(Text::trimmedSpaces(c.input), c.spaces) << c.input;
        EXPECT_EQ(Text::trimmedTrailingWhitespace(c.input), c.trailingWhiteSpace) << c.input;
        EXPECT_EQ(Text::isBlank(c.input), c.blank) << c.input;
        EXPECT_EQ(Text::isWhiteSpace(c.input), c.whiteSpace.empty()) << c.input;
    }
}

TEST(Text, TrimmingStopsAtInvalidBytes) {
    // The byte 0xFF cannot occur in UTF-8. It counts as something to keep, so the spaces on both
    // sides go and the byte stays.
    EXPECT_EQ(Text::trimmed(" \xFF "), "\xFF");
    EXPECT_FALSE(Text::isWhiteSpace(" \xFF "));
}

TEST(Text, LineEndingsBecomeLineFeeds) {
    // A CR LF pair gives one line feed, a lone CR gives one of its own. LF followed by CR is no
    // pair, so "\n\r\r" between c and d becomes three line feeds.
    EXPECT_EQ(Text::unifiedLineEndings("a\r\nb\rc\n\r\rd\r"), "a\nb\nc\n\n\nd\n");
    EXPECT_EQ(Text::unifiedLineEndings("\r\n\r\n"), "\n\n");
    EXPECT_EQ(Text::unifiedLineEndings("plain"), "plain");
}

TEST(Text, CaseMappingUsesRootLocale) {
    // In the root locale İ becomes i plus a combining dot, two code points; Turkish rules would
    // give a plain i.
    EXPECT_EQ(Text::lowercased("ÁRBOL İ Title"), "árbol i̇ title");
    EXPECT_EQ(Text::uppercased("señor"), "SEÑOR");
    // Upper case can have more characters than the input: ß turns into SS.
    EXPECT_EQ(Text::uppercased("straße"), "STRASSE");
}

TEST(Text, GraphemePrefixNeverSplitsAClusterOrASequence) {
    const std::string combining = "e\u0301xito"; // é as e + combining acute
    // Six code points but five clusters, since the accent belongs to the e before it.
    EXPECT_EQ(Text::graphemeCount(combining), 5U);
    EXPECT_EQ(Text::graphemePrefix(combining, 1), "e\u0301");

    const std::string thumbs = "\U0001F44D\U0001F3FDok"; // thumbs up + skin tone modifier
    EXPECT_EQ(Text::graphemeCount(thumbs), 3U);
    EXPECT_EQ(Text::graphemePrefix(thumbs, 1), "\U0001F44D\U0001F3FD");

    // Three people held together by two joiners form one cluster, and the exclamation mark is the
    // second.
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467!";
    EXPECT_EQ(Text::graphemeCount(family), 2U);
    EXPECT_EQ(Text::graphemePrefix(family, 1), "\U0001F468\u200D\U0001F469\u200D\U0001F467");

    // CR LF is a single cluster, which leaves a, the line break and b.
    EXPECT_EQ(Text::graphemeCount("a\r\nb"), 3U);
    // A limit past the end gives the whole text back, not an error.
    EXPECT_EQ(Text::graphemePrefix("abc", 10), "abc");
    EXPECT_EQ(Text::graphemePrefix("ñandú", 0), "");
}

TEST(Text, LettersAndMarks) {
    EXPECT_TRUE(Text::containsLetterOrMark("♪ la ♪"));
    // A combining accent with no base is a mark but not a letter, the one input here on which the
    // two functions differ.
    EXPECT_TRUE(Text::containsLetterOrMark("\u0301"));
    EXPECT_FALSE(Text::containsLetter("\u0301"));
    EXPECT_FALSE(Text::containsLetterOrMark("♪ 123 ... !"));
    EXPECT_TRUE(Text::containsLetter("日本"));
}

TEST(Text, StrictDecodersAgreeOnlyWhereTheyShould) {
    EXPECT_EQ(Text::decodeUTF8("canción"), "canción");
    // 0xF3 is ó in Latin-1, but in UTF-8 it opens a four-byte sequence, and the n after it cannot
    // continue one.
    EXPECT_FALSE(Text::decodeUTF8("canci\xF3n"));
    EXPECT_FALSE(Text::decodeUTF8("\xC0\xAF")) << "overlong form";
    EXPECT_FALSE(Text::decodeUTF8("\xED\xA0\x80")) << "surrogate";
    EXPECT_TRUE(Text::isUTF8("canción"));
    EXPECT_FALSE(Text::isUTF8("canci\xF3n"));

    // Windows-1252 puts printable signs between 0x80 and 0x9F, here curly quotes and the euro;
    // Latin-1 reads the same 0x93 as the control U+0093.
    EXPECT_EQ(Text::decodeWindows1252("canci\xF3n \x93hola\x94 \x80"), "canción “hola” €");
    EXPECT_EQ(Text::decodeLatin1("canci\xF3n \x93"), "canción \u0093");
    // Windows-1252 assigns no character to these five bytes, so its decoder refuses the text.
    // Latin-1 maps each to the code point of the same value, which takes two bytes in UTF-8.
    for (const char unassigned : {'\x81', '\x8D', '\x8F', '\x90', '\x9D'}) {
        EXPECT_FALSE(Text::decodeWindows1252(std::string("a") + unassigned)) << int(unassigned);
        EXPECT_EQ(Text::decodeLatin1(std::string(1, unassigned)).size(), 2U);
    }
}

TEST(Text, UTF16NeedsItsByteOrderMark) {
    using namespace std::string_literals;
    // The s suffix keeps the zero bytes, at which a plain literal would end. The pieces are split
    // because a hex escape swallows the hex digits after it: \xFE followed by a would be one
    // escape. The equals sign is 0x3D, so the last four bytes are the units D83D DE00, the
    // surrogate pair of the emoji.
    EXPECT_EQ(Text::decodeUTF16("\xFF\xFE"
                                "a\0\xF1\0"
                                "=\xD8\x00\xDE"s),
              "añ😀");
    EXPECT_EQ(Text::decodeUTF16("\xFE\xFF"
                                "\0a\0\xF1"
                                "\xD8=\xDE\x00"s),
              "añ😀");
    // A mark with nothing after it is a valid empty text, not a failure.
    EXPECT_EQ(Text::decodeUTF16("\xFF\xFE"), "");
    EXPECT_FALSE(Text::decodeUTF16("a\0b\0"s)) << "no mark";
    EXPECT_FALSE(Text::decodeUTF16("\xFF\xFE"
                                   "a\0b"s))
        << "odd length";
    EXPECT_FALSE(Text::decodeUTF16("\xFF\xFE"
                                   "=\xD8"
                                   "a\0"s))
        << "unpaired high surrogate";
    EXPECT_FALSE(Text::decodeUTF16("\xFF\xFE"
                                   "\x00\xDE"s))
        << "lone low surrogate";
}

TEST(Text, LossyRepairReplacesEachInvalidSequence) {
    // The literal is split so that b is not read as part of the hex escape.
    EXPECT_EQ(Text::repairedUTF8("a\xFF"
                                 "b"),
              "a\uFFFDb");
    // The first two bytes of a three-byte sequence are replaced together, by one U+FFFD and not
    // two.
    EXPECT_EQ(Text::repairedUTF8("\xE2\x82"), "\uFFFD") << "truncated sequence at the end";
    EXPECT_EQ(Text::repairedUTF8("ok ñ"), "ok ñ");
}

TEST(Text, IntegersAreStrict) {
    EXPECT_EQ(Text::parseInteger("1234"), 1234);
    EXPECT_EQ(Text::parseInteger("+7"), 7);
    EXPECT_EQ(Text::parseInteger("-7"), -7);
    EXPECT_EQ(Text::parseInteger("9223372036854775807"), 9223372036854775807LL);
    // One sign at most, no spaces, no other base. The long number is one above the largest 64-bit
    // value and has to be refused rather than wrapped.
    for (const char* bad : {"", "+", "-", "+-1", " 1", "1 ", "1.0", "9223372036854775808", "abc", "0x10"})
        EXPECT_FALSE(Text::parseInteger(bad)) << bad;
}

TEST(Text, DecimalsAreFinite) {
    // The result is dereferenced, so these inputs must parse. In the list below, 1e999 is well
    // formed but too large for a double, and is refused like nan and inf.
    EXPECT_DOUBLE_EQ(*Text::parseDecimal("12.345000"), 12.345);
    EXPECT_DOUBLE_EQ(*Text::parseDecimal("+3"), 3);
    for (const char* bad : {"N/A", "", "nan", "inf", "1e999", " 1"})
        EXPECT_FALSE(Text::parseDecimal(bad)) << bad;
}

// NOLINTBEGIN(misc-misleading-bidirectional): the controls are what this test is about
TEST(Text, BidiControlsAreToldAndTakenOutAlike) {
    struct Case {
        std::string text;
        std::string without;
    };
    // The controls are U+202A to U+202E and U+2066 to U+2069. One row holds their direct
    // neighbours U+2029, U+202F, U+2065 and U+206A, which must stay, and the last ends in the
    // middle of a sequence that begins like a control.
    const std::vector<Case> cases = {
        {"plain", "plain"},
        {"it\xE2\x80\x99s \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6",
         "it\xE2\x80\x99s \xE2\x80\x9Cquoted\xE2\x80\x9D \xE2\x80\xA6"},
        {"\xE2\x80\xAA"
         "a\xE2\x80\xAE"
         "b",
         "ab"},
        {"a\xE2\x81\xA6"
         "b\xE2\x81\xA9",
         "ab"},
        {"\xE2\x80\x99\xE2\x80\xAC", "\xE2\x80\x99"},
        {"\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA",
         "\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\xA5\xE2\x81\xAA"},
        {"cut \xE2\x80", "cut \xE2\x80"},
    };
    for (const auto& [text, without] : cases) {
        EXPECT_EQ(Text::withoutBidiControls(text), without) << text;
        // A text holds controls exactly when taking them out changes it, so the expectation comes
        // from the same row.
        EXPECT_EQ(Text::holdsBidiControls(text), without != text) << text;
    }
}
// NOLINTEND(misc-misleading-bidirectional)

TEST(Text, BracketListEscapesWhatCouldBeMisread) {
    EXPECT_EQ(Text::bracketList({"1", "00:00:01,000", ""}), R"(["1", "00:00:01,000", ""])");
    // The expected side is a raw string: the line feed of the input comes out as a backslash and
    // an n, while ñ is left as it is.
    EXPECT_EQ(Text::bracketList({"a\"b", "c\\d", "e\nf", "ñ"}), R"(["a\"b", "c\\d", "e\nf", "ñ"])");
    EXPECT_EQ(Text::bracketList({}), "[]");
}

TEST(Text, ModelTextIsComposedAndLosesWhatTakesNoRoom) {
    EXPECT_EQ(Text::normalizedNFC("Cafe\u0301 y man\u0303ana"), "Café y mañana") << "decomposed accents";
    EXPECT_EQ(Text::normalizedNFC("plain text"), "plain text");
    // Four characters without width go: zero-width space, byte-order mark, soft hyphen and word
    // joiner.
    EXPECT_EQ(Text::withoutInvisibleCharacters("Ho\u200Bla\uFEFF, se\u00ADñor\u2060"), "Hola, señor");
    EXPECT_EQ(Text::withoutInvisibleCharacters("👨\u200D👩\u200D👧 ❤\uFE0F"), "👨\u200D👩\u200D👧 ❤\uFE0F")
        << "the joiner and the variation selectors build emoji";
    EXPECT_EQ(Text::withoutInvisibleCharacters("a\u200Eb"), "a\u200Eb")
        << "bidirectional marks are judged elsewhere";
}

TEST(Text, FoldingForComparisonIgnoresHowATextWasWritten) {
    struct Row {
        std::string a;
        std::string b;
    };
    // Each pair differs in one way of writing or two: case, full-width letters, an invisible
    // character, a decomposed accent, an ellipsis against three points.
    const std::vector<Row> same = {
        {"Where ARE you?", "where are you?"},
        {"Ｗｈｅｒｅ", "where"},
        {"Wh\u200Bere", "Where"},
        {"Cafe\u0301", "CAFÉ"},
        {"Ñandú…", "ñandú..."},
        {"¿Qué?", "¿QUÉ?"},
    };
    for (const auto& row : same)
        EXPECT_EQ(Text::foldedForComparison(row.a), Text::foldedForComparison(row.b)) << row.a;
    // Accents still tell words apart after folding.
    EXPECT_NE(Text::foldedForComparison("que"), Text::foldedForComparison("qué"));
}

} // namespace
} // namespace TalvoKit
