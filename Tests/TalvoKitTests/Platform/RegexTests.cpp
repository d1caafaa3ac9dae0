/*
 * Tests the regular expression wrapper: searching, groups, replacement and use from several
 * threads. The rule running through the tests is that positions are byte offsets into the UTF-8
 * text, whatever form the matcher works on inside. The later tests look for state shared between
 * scans, by nesting them, running them in parallel and alternating many patterns.
 */
#include "TalvoKit/Platform/Regex.h"

#include <gtest/gtest.h>
#include <thread>

namespace TalvoKit {
namespace {

TEST(Regex, MatchesReportByteOffsetsIntoUTF8) {
    const Regex word(R"(\b\w+ón\b)");
    const std::string text = "¡Qué canción, qué emoción!";
    const auto matches = word.allMatches(text);
    ASSERT_EQ(matches.size(), 2U);
    EXPECT_EQ(matches[0].text(), "canción");
    // The accents make bytes and characters differ: "canción" starts at byte 7 and ends at 15,
    // while counting characters would give 5 and 12.
    EXPECT_EQ(text.substr(matches[0].begin(), matches[0].end() - matches[0].begin()), "canción");
    EXPECT_EQ(matches[1].text(), "emoción");
}

TEST(Regex, OptionsChangeAnchorsAndCase) {
    EXPECT_TRUE(Regex("SDH", {.caseInsensitive = true}).search("English sdh"));
    EXPECT_FALSE(Regex("SDH").search("English sdh"));
    EXPECT_EQ(Regex("^b$", {.multiline = true}).allMatches("a\nb\nc").size(), 1U);
    EXPECT_FALSE(Regex("^b$").search("a\nb\nc"));
}

TEST(Regex, GroupsThatDidNotTakePartAreReported) {
    const auto match = Regex("(a)|(b)").firstMatch("b");
    ASSERT_TRUE(match);
    EXPECT_FALSE(match->matched(1));
    EXPECT_TRUE(match->matched(2));
    // A group that took no part reads as empty text, so only matched() tells it from one that
    // matched nothing.
    EXPECT_EQ(match->text(1), "");
}

TEST(Regex, EveryGroupIsReportedHoweverMany) {
    const auto match = Regex("(a)(b)(c)(d)(e)(f)?(g)").firstMatch("xabcdegy");
    ASSERT_TRUE(match);
    ASSERT_EQ(match->groupCount(), 7U);
    EXPECT_EQ(match->text(5), "e");
    EXPECT_FALSE(match->matched(6));
    EXPECT_EQ(match->text(7), "g");
    // Group 6 is skipped, yet group 7 keeps its number and its place: "g" is byte 6 of "xabcdegy".
    // Only a number beyond the pattern's groups throws.
    EXPECT_EQ(match->begin(7), 6U);
    EXPECT_THROW(match->text(8), std::out_of_range);
}

TEST(Regex, WholeMatchRequiresTheEntireText) {
    const Regex digits("\\d+");
    EXPECT_TRUE(digits.matchesWhole("123"));
    EXPECT_FALSE(digits.matchesWhole("123a"));
    EXPECT_TRUE(digits.search("123a"));
}

TEST(Regex, ReplaceAllExpandsGroupsAndKeepsTheRest) {
    const Regex pair("(\\w)(\\d)");
    EXPECT_EQ(pair.replaceAll("a1 b2 ñ", "$2$1"), "1a 2b ñ");
    EXPECT_EQ(pair.replaceAll("none", "x"), "none");
    EXPECT_EQ(Regex("\\s+").replaceAll(" a  b ", " "), " a b ");
    // The pattern receives a backslash before the dollar sign, which makes "$1" literal text.
    EXPECT_EQ(Regex("x").replaceAll("x", "\\$1"), "$1");
    EXPECT_EQ(Regex("o").replaceAll("foo", [](const Regex::Match&) { return std::string("0"); }), "f00");
}

TEST(Regex, EmptyMatchesAdvance) {
    // Step by step: empty before the first b, then "a", then empty right after it, then empty at
    // the end. That is four dashes around two kept letters, and a scan that did not advance would
    // never finish.
    EXPECT_EQ(Regex("a*").replaceAll("bab", "-"), "-b--b-");
}

TEST(Regex, OffsetsAreBytesForEverySubjectSize) {
    // Short subjects are matched over a UTF-16 copy and long ones in place over UTF-8; both
    // must report the same byte ranges, across two-, three- and four-byte sequences.
    const Regex word("[^ ]+");
    // Fourteen bytes with words starting at 0, 3 and 9. The long text repeats it 7143 times, for
    // 100,002 bytes and 21,429 matches, and the last match ends one byte before the final space.
    const std::string piece = "ñ 😀x €y ";
    std::string longText;
    while (longText.size() < 100'000)
        longText += piece;
    for (const std::string& text : {piece, longText}) {
        const auto matches = word.allMatches(text);
        ASSERT_EQ(matches.size(), 3 * (text.size() / piece.size()));
        EXPECT_EQ(matches[0].text(), "ñ");
        EXPECT_EQ(matches[1].text(), "😀x");
        EXPECT_EQ(matches[1].begin(), 3U);
        EXPECT_EQ(matches[2].text(), "€y");
        EXPECT_EQ(matches.back().end(), text.size() - 1);
    }
}

TEST(Regex, InvalidUTF8IsMatchedAroundTheBadBytes) {
    const auto matches = Regex("\\d+").allMatches("12\xFF"
                                                  "34");
    ASSERT_EQ(matches.size(), 2U);
    EXPECT_EQ(matches[1].text(), "34");
    // The bad byte sits at offset 2 and still counts, so the second number starts at 3.
    EXPECT_EQ(matches[1].begin(), 3U);
}

TEST(Regex, ScansMayNestInsideAReplacement) {
    const Regex outer("<([^>]*)>");
    const Regex inner("a");
    // The inner scan runs while the outer one is under way; match data shared between them would
    // spoil the outer position or groups.
    const auto result = outer.replaceAll(
        "<banana> ñ <ka>", [&](const Regex::Match& match) { return inner.replaceAll(match.text(1), "o"); });
    EXPECT_EQ(result, "bonono ñ ko");
}

TEST(Regex, InvalidPatternIsRejected) {
    EXPECT_THROW(Regex("(unclosed"), std::invalid_argument);
}

TEST(Regex, OnePatternServesManyThreads) {
    static const Regex number("\\d+");
    std::vector<std::jthread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                // Each thread has its own range of numbers (0 to 1999, 10000 to 11999, ...), so a
                // result taken from another thread cannot look right.
                const std::string text = "x" + std::to_string(t * 10000 + i) + "y";
                if (number.firstMatch(text)->text() != std::to_string(t * 10000 + i))
                    ++wrong;
            }
        });
    // Destroying the jthreads joins them, so the count is final when it is read.
    threads.clear();
    EXPECT_EQ(wrong, 0);
}

TEST(Regex, ManyPatternsOnOneThreadStayCorrect) {
    std::vector<Regex> patterns;
    for (int i = 0; i < 40; ++i)
        patterns.emplace_back("n" + std::to_string(i) + "\\b");
    // Going round three times returns to each pattern after 39 others have been used on the same
    // thread.
    for (int round = 0; round < 3; ++round)
        for (int i = 0; i < 40; ++i)
            EXPECT_TRUE(patterns[static_cast<size_t>(i)].search("x n" + std::to_string(i) + " y")) << i;
}

} // namespace
} // namespace TalvoKit
