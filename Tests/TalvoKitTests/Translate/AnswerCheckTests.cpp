/*
 * Feeds AnswerCheck the source lines of a batch together with a numbered model answer, then checks
 * which translations it keeps and what it says about the rest. An answer usually starts as plain
 * texts, gets its numbers from numbered(), is written out by BlockProtocol::build and goes to the
 * check with a cut flag and, in some tests, the lines that came before the batch. Good answers
 * come mostly from the dialogue fixture, while slid, merged, flooded or surplus ones are written
 * by hand. Block numbers start at 1, but cutBefore() and the result vectors count from 0. The
 * expected problems and notes are pieces of Spanish messages, so rewording a message in
 * AnswerCheck means changing them here too.
 */
#include "Support/TranslatedDialogue.h"
#include "TalvoKit/Translate/AnswerCheck.h"
#include "TalvoKit/Translate/BlockProtocol.h"

#include <gtest/gtest.h>

namespace TalvoKit {
namespace {

using namespace Testing;
using Blocks = std::vector<std::pair<long long, std::string>>;
using Kept = std::vector<std::optional<std::string>>;

// Numbers run upwards from `first`, which is a copy the loop counts up. With texts {"a", "b"} and
// first = 2 the result is (2, "a"), (3, "b"), the shape of an answer whose block 1 was spent on
// something else.
Blocks numbered(const std::vector<std::string>& texts, long long first = 1) {
    Blocks blocks;
    for (const auto& text : texts)
        blocks.emplace_back(first++, text);
    return blocks;
}

// A static local, so the fixture is loaded at the first call and shared by the later ones. The
// reference stays valid until the program ends, and being const, no test can change what another
// one sees.
const std::vector<TranslatedDialogue::Cue>& dialogue() {
    static const auto cues = TranslatedDialogue::cues(DORAVIVA_FIXTURES);
    return cues;
}

/// The cues of the dialogue at `first` and on, by their English: the batch.
std::vector<TranslatedDialogue::Cue> cuesFrom(const std::string& english, std::size_t count) {
    // The English text has to be in the dialogue, with at least `count` cues from there on,
    // because the range below is taken without a bounds check. A line said more than once resolves
    // to its first occurrence.
    const auto& cues = dialogue();
    const auto at =
        std::find_if(cues.begin(), cues.end(), [&](const auto& cue) { return cue.english == english; });
    return {at, at + static_cast<std::ptrdiff_t>(count)};
}

std::vector<std::string> englishOf(const std::vector<TranslatedDialogue::Cue>& cues) {
    return TranslatedDialogue::english(cues);
}

std::vector<std::string> spanishOf(const std::vector<TranslatedDialogue::Cue>& cues) {
    std::vector<std::string> texts;
    for (const auto& cue : cues)
        texts.push_back(cue.spanish);
    return texts;
}

/// Every line kept, as the cues translate it.
Kept everyLine(const std::vector<TranslatedDialogue::Cue>& cues) {
    // Wrapped in optionals so that it compares directly with translations(), where an empty
    // optional marks a line that was not kept.
    Kept kept;
    for (const auto& cue : cues)
        kept.emplace_back(cue.spanish);
    return kept;
}

TEST(AnswerCheck, GoodAnswersWhoseLinesLookAlikeAreTakenWhole) {
    // Lines that translate alike, hold each other or repeat, inside one batch.
    const std::vector<std::vector<TranslatedDialogue::Cue>> batches = {
        cuesFrom("Yes, you are.", 6),           // "Yeah." and "Yes." are both "Sí."
        cuesFrom("I don't know.", 5),           // "Thank you." and "Thanks."
        cuesFrom("Not really.", 7),             // "Wait." in "Wait, wait, wait.", "I love you." in "… too."
        cuesFrom("My phone died.", 5),          // "What?" twice
        cuesFrom("It could be her.", 9),        // "Hello?" in "Hello? Who is this?"
        cuesFrom("What are you doing here?", 3) // the same translation with a word more
    };
    for (const auto& batch : batches) {
        SCOPED_TRACE(batch.front().english);
        const AnswerCheck check(englishOf(batch), BlockProtocol::build(numbered(spanishOf(batch))), false,
                                {"Where were you last night?"});
        // An empty problem is asked for besides the full set of lines, so a batch that is kept
        // whole but still complained about fails too.
        EXPECT_EQ(check.problem(), "");
        EXPECT_EQ(check.translations(), everyLine(batch));
    }
}

TEST(AnswerCheck, NoGoodAnswerOfARealDialogueLosesALineWhereverTheBatchesAreCut) {
    const auto& cues = dialogue();
    int answers = 0;
    int askedAgain = 0;
    for (const std::size_t size : {1U, 2U, 3U, 5U, 8U, 13U, 40U})
        for (std::size_t start = 0; start + size <= cues.size(); ++start) {
            // A sliding window: for each size, every start that leaves room for a whole batch is
            // tried, so each pair of neighbouring lines also turns up at the very end of some
            // batch, where look-alikes are hardest to tell apart.
            const std::vector<TranslatedDialogue::Cue> batch(
                cues.begin() + static_cast<std::ptrdiff_t>(start),
                cues.begin() + static_cast<std::ptrdiff_t>(start + size));
            std::vector<std::string> context;
            for (std::size_t k = start - std::min<std::size_t>(start, 4); k < start; ++k)
                context.push_back(cues[k].english);
            const AnswerCheck check(englishOf(batch), BlockProtocol::build(numbered(spanishOf(batch))), false,
                                    context);
            ++answers;
            // There is no middle way for a good answer: as soon as one line is kept, all must be.
            if (check.keptAny()) {
                EXPECT_EQ(check.translations(), everyLine(batch));
                continue;
            }
            // The one look-alike a number cannot vouch for: the last two lines translated alike,
            // as a model that slid a line early and repeated its last would write them. The
            // batch is cut between them, never given up.
            ++askedAgain;
            SCOPED_TRACE(batch.back().english);
            // An index from 0, so a batch of 5 must be cut before 4, which leaves the first four
            // lines together and the last one alone.
            EXPECT_EQ(check.cutBefore(), size - 1) << check.problem();
            EXPECT_EQ(batch[size - 2].spanish, batch[size - 1].spanish);
        }
    // Multiplied rather than divided, so integer rounding cannot loosen the limit: 400 answers
    // allow 10 to be asked again, not 11.
    EXPECT_LE(askedAgain * 40, answers) << "at most one good answer in forty is asked again";
}

struct Misbehaviour {
    std::string name;
    std::vector<std::string> sources;
    std::vector<std::string> context;
    std::string answer;
    /// A piece of the problem the check must find.
    std::string problem;
    // Where the batch should be split, as an index from 0: when block 4 repeats block 3 the cut
    // falls before index 3. Empty means that no cut is expected.
    std::optional<std::size_t> cutBefore;
};

TEST(AnswerCheck, AnswersThatPutALineUnderAnotherLinesNumberAreNotSalvaged) {
    const auto talk = cuesFrom("Where are we going?", 5);
    const auto phone = cuesFrom("Don't answer it.", 5);
    const std::vector<std::string> numberedLines = {"Room 12 is empty.", "Take the 5 o'clock train.",
                                                    "I was born in 1984.", "Call 911 now!"};
    // The rows differ in what gives the shift away: length, repetition, digits or leftover
    // English. In the digits row, block 1 says 12 where its source says 5. A cut is expected just
    // in the two rows where a block repeats text from the block before it, since that shows where
    // the numbering can no longer be relied on.
    const std::vector<Misbehaviour> rows = {
        {"every block one line early, the last repeated, lengths to tell",
         englishOf(talk),
         {},
         BlockProtocol::build(
             numbered({"Al norte.", "Hay una cabaña junto al lago.",
                       "Mi tío me llevaba a pescar ahí cuando era chico.", "Suena lindo.", "Suena lindo."})),
         "el bloque 2 no parece la traducción de su línea",
         std::nullopt},
        {"every block one line early, the last repeated, nothing else to tell",
         {"Stop it.", "Not now.", "Go home.", "Sit down."},
         {},
         BlockProtocol::build(numbered({"Ahora no.", "Andá a casa.", "Sentate.", "Sentate."})),
         "el bloque 4 repite la traducción del bloque 3",
         3},
        {"two lines merged into one block, the next block repeating the second",
         englishOf(phone),
         {},
         BlockProtocol::build(numbered({"No contestes.", "Podría ser ella. No es ella.", "No es ella.",
                                        "¿Cómo sabés?", "Porque está muerta, Jack."})),
         "el bloque 3 repite la traducción del bloque 2",
         2},
        {"the context answered as block 1 and the rest slid, digits to tell",
         {"Take the 5 o'clock train.", "I was born in 1984.", "Call 911 now!"},
         {"Room 12 is empty."},
         BlockProtocol::build(
             numbered({"La habitación 12 está vacía.", "Tomá el tren de las 5.", "Nací en 1984."})),
         "no parece la traducción de su línea",
         std::nullopt},
        {"two blocks traded places",
         numberedLines,
         {},
         BlockProtocol::build(numbered({"La habitación 12 está vacía.", "Nací en 1984.",
                                        "Tomá el tren de las 5.", "¡Llamá al 911 ya!"})),
         "no parece la traducción de su línea",
         std::nullopt},
        {"a block that is another line's English",
         englishOf(talk),
         {},
         BlockProtocol::build(
             numbered({"¿Adónde vamos?", "There's a cabin by the lake.", "Hay una cabaña junto al lago.",
                       "Mi tío me llevaba a pescar ahí cuando era chico.", "Suena lindo."})),
         "el bloque 2 trae en inglés el texto de otra línea",
         std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const AnswerCheck check(row.sources, row.answer, false, row.context);
        // Nothing at all may be kept, not even blocks that happen to sit right. In the row with
        // two blocks traded, 1 and 4 match their lines and are still refused.
        EXPECT_FALSE(check.keptAny());
        EXPECT_NE(check.problem().find(row.problem), std::string::npos) << check.problem();
        EXPECT_EQ(check.cutBefore(), row.cutBefore);
    }
}

TEST(AnswerCheck, AnAnswerWhoseLastBlockCameEmptyIsPlacedOnlyWhereTheEvidenceLeavesNoDoubt) {
    const auto talk = cuesFrom("Where are we going?", 5);
    // Every block one line early, the last left empty: by number, four lines would get their
    // neighbours' translations.
    const AnswerCheck slid(englishOf(talk),
                           BlockProtocol::build(numbered({"Al norte.", "Hay una cabaña junto al lago.",
                                                          "Mi tío me llevaba a pescar ahí cuando era chico.",
                                                          "Suena lindo.", ""})),
                           false);
    for (std::size_t k = 0; k < talk.size(); ++k)
        EXPECT_TRUE(!slid.translations()[k] || *slid.translations()[k] == talk[k].spanish) << k;
    EXPECT_NE(slid.problem().find("los últimos bloques llegaron vacíos"), std::string::npos)
        << slid.problem();
}

TEST(AnswerCheck, ARunawayBlockIsNeverKept) {
    const std::vector<std::string> sources = {"Where are we going?", "North.", "I don't know."};
    // The phrase has 36 characters, so 60 copies make 2,160 against the 6 of "North."
    std::string flood;
    for (int k = 0; k < 60; ++k)
        flood += "Y seguimos caminando por el bosque. ";
    // Length and line count are tested apart. The second text has just 52 characters, so it has to
    // be caught by its twelve lines and not by its size.
    const std::vector<std::pair<std::string, std::string>> runaways = {
        {"a block far longer than its line", flood},
        {"twelve lines for a one-line cue",
         "Al\nnorte\nde\nla\nciudad\nhay\nun\nlago\nmuy\ngrande\ny\nfrío."},
    };
    for (const auto& [name, text] : runaways) {
        SCOPED_TRACE(name);
        const AnswerCheck check(sources, BlockProtocol::build(numbered({"¿Adónde vamos?", text, "No sé."})),
                                false);
        // The runaway leaves a hole in its own place and the good blocks around it survive, so one
        // bad block does not cost the batch.
        EXPECT_EQ(check.translations(), (Kept{"¿Adónde vamos?", std::nullopt, "No sé."}));
        EXPECT_EQ(check.runaways(), (std::vector<bool>{false, true, false}));
    }
    // The other side of the limit: 34 characters on a single line for the 6 of "North." must still
    // pass. The two literals join into one string, with no line break between them.
    const AnswerCheck longer(sources,
                             BlockProtocol::build(numbered({"¿Adónde vamos ahora, eh?",
                                                            "Hacia el norte, "
                                                            "por la ruta vieja.",
                                                            "No sé."})),
                             false);
    EXPECT_EQ(longer.runaways(), (std::vector<bool>{false, false, false}))
        << "a free translation is no runaway";
}

TEST(AnswerCheck, AnswersThatCameBackInEnglishAreMarkedHoweverTheyWereWritten) {
    const std::vector<std::string> sources = {"I don't want to go back there.", "I'm not lying.", "OK."};
    // The first block hides a zero-width space and ends in "!" instead of ".", and the second has
    // a curly apostrophe. Neither may hide the echo, so a plain string comparison would not be
    // enough. "OK." equals its source exactly and is still not marked.
    const AnswerCheck check(sources,
                            BlockProtocol::build(numbered(
                                {"I don't want to go\u200B back there!", "I\u2019m not lying.", "OK."})),
                            false);
    EXPECT_EQ(check.echoes(), (std::vector<bool>{true, true, false})) << "a short line may stay as it is";
}

struct Surplus {
    std::string name;
    std::vector<std::string> context;
    Blocks blocks;
    Kept kept;
    /// A piece of the note (or, where nothing is kept, of the problem).
    std::string said;
    // Set where the extra block could be the context's translation at the front or a closing
    // remark at the end. It also selects the source lines used by the loop below.
    bool contextInDoubt = false;
};

TEST(AnswerCheck, SurplusBlocksBeyondASoundSetAreDroppedWhereTheSetCanBeTold) {
    const std::vector<std::string> sources = {"Take the 5 o'clock train.", "I was born in 1984.",
                                              "Call 911 now!"};
    const std::vector<std::string> spanish = {"Tomá el tren de las 5.", "Nací en 1984.", "¡Llamá al 911 ya!"};
    auto withClosing = numbered(spanish);
    withClosing.emplace_back(4, "¿Algo más?");
    // Numbers 1, 2, 3 come twice, first with the draft and then with the final texts. The later
    // set has to win, so keeping the first block seen for each number would fail here.
    auto draftThenFinal = numbered({"Toma el tren", "Nací", "Llama"});
    const auto final = numbered(spanish);
    draftThenFinal.insert(draftThenFinal.end(), final.begin(), final.end());
    auto contextFirst = numbered({"La habitación 12 está vacía."});
    // Numbered from 2 because the context took block 1. The answer then holds blocks 1 to 4 for
    // three lines, just like the one with a closing block, and the digits 5, 1984 and 911 are what
    // ties each text to its line.
    const auto rest = numbered(spanish, 2);
    contextFirst.insert(contextFirst.end(), rest.begin(), rest.end());
    const Kept all(spanish.begin(), spanish.end());
    const std::vector<Surplus> rows = {
        {"a closing block", {}, withClosing, all, "bloques de más al final"},
        {"a draft set before the final one",
         {"Room 12 is empty."},
         draftThenFinal,
         all,
         "último juego completo"},
        {"the context answered first",
         {"Room 12 is empty."},
         contextFirst,
         all,
         "tradujo también el contexto"},
        {"the context or a closing block, nothing to tell them apart",
         {"Hi."},
         numbered({"Hola.", "Sí.", "No.", "Bueno."}),
         {std::nullopt, std::nullopt, std::nullopt},
         "no se puede saber si el modelo tradujo también el contexto",
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The doubtful row needs lines without digits. Four short blocks for "Yes.", "No." and
        // "Okay." fit equally well with the first or the last one dropped, so nothing may be kept.
        const auto lines = row.contextInDoubt ? std::vector<std::string>{"Yes.", "No.", "Okay."} : sources;
        const AnswerCheck check(lines, BlockProtocol::build(row.blocks), false, row.context);
        EXPECT_EQ(check.translations(), row.kept);
        // In these rows either every line is kept or none is, so the first entry tells which
        // message to read: the note for an answer that was used, the problem for one that was
        // refused.
        const std::string& said = row.kept.front() ? check.note() : check.problem();
        EXPECT_NE(said.find(row.said), std::string::npos) << said;
        EXPECT_EQ(check.contextInDoubt(), row.contextInDoubt);
    }
}

TEST(AnswerCheck, AnAnswerMarkedCutThatHoldsEveryBlockKeepsAllButTheLast) {
    const std::vector<std::string> sources = {"Where are we going?", "North.",
                                              "There's a cabin by the lake."};
    const std::string whole =
        BlockProtocol::build(numbered({"¿Adónde vamos?", "Al norte.", "Hay una cabaña junto al lago."}));
    // The last block is dropped although it ends in a full stop like its source: with the cut flag
    // set, it is the one that may have lost its end, while the blocks before it were followed by
    // another and so are complete.
    const AnswerCheck batch(sources, whole, true);
    EXPECT_EQ(batch.translations(), (Kept{"¿Adónde vamos?", "Al norte.", std::nullopt}));

    const std::vector<std::string> line = {"There's a cabin by the lake."};
    // The answer is written out by hand in the block format, the number between its marks and the
    // text on the next line. With a single line there is nothing else to keep, so the ending
    // decides: source and translation both close with a full stop, and the text stays despite the
    // flag.
    EXPECT_EQ(AnswerCheck(line, "#@#1#@#\nHay una cabaña junto al lago.", true).translations(),
              (Kept{"Hay una cabaña junto al lago."}))
        << "a line asked for alone that ends where its source ends";
    EXPECT_EQ(AnswerCheck(line, "#@#1#@#\nHay una cabaña junto", true).translations(), (Kept{std::nullopt}))
        << "one that stops mid-sentence";
}

} // namespace
} // namespace TalvoKit
