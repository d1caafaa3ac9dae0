/*
 * Tests the pass that looks for translated lines missing a glossary entry and asks the engine
 * about them again. linesToAskAgain compares source and Spanish lines by index; apply sends the
 * lines it finds through a Translator, changes the Spanish in place where the new answer is good
 * enough, and returns a warning for a line that stays wrong. A scripted backend answers the blocks
 * and stores the prompts, so the tests can count what was sent. A failed request leaves the lines
 * as they were, but a cancellation goes through to the caller.
 */
#include "TalvoKit/Platform/CancellationError.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/GlossaryCheck.h"

#include <functional>
#include <gtest/gtest.h>
#include <mutex>

namespace TalvoKit {
namespace {

/// An engine that answers the blocks of each request with `answer`, and remembers the requests.
class AnsweringBackend : public TranslationBackend {
public:
    using Answer = std::function<std::string(const std::string& block)>;
    explicit AnsweringBackend(Answer answer) : answer_(std::move(answer)) {}
    std::string label() const override { return "respuestas"; }
    Reply send(const std::string& /*system*/, const std::string& prompt,
               std::stop_token /*stop*/) const override {
        {
            // send() is const and may run on several threads, hence the mutable members. The lock
            // ends before answer_ runs, so a callback that throws or takes long doesn't hold it.
            const std::lock_guard lock(mutex_);
            prompts_.push_back(prompt);
        }
        std::vector<std::pair<long long, std::string>> blocks;
        // The blocks follow the last header, so the glossary and whatever else precedes it are
        // skipped. Block numbers are kept in the reply so that answers can be matched to lines. A
        // prompt without a header would make substr throw.
        for (const auto& [number, text] :
             BlockProtocol::split(prompt.substr(prompt.rfind(BlockProtocol::header))))
            blocks.emplace_back(number, answer_(text));
        return BlockProtocol::build(blocks);
    }
    std::vector<std::string> prompts() const {
        const std::lock_guard lock(mutex_);
        return prompts_;
    }

private:
    Answer answer_;
    mutable std::mutex mutex_;
    mutable std::vector<std::string> prompts_;
};

// The tests count requests, and a cache could answer in place of the backend.
std::shared_ptr<TranslationCache> noCache() {
    return nullptr;
}

Translator translatorWith(std::shared_ptr<const TranslationBackend> backend) {
    // apply() gets no glossary of its own, so the entries it checks come from this guide. "Arya"
    // translates to itself, which covers a name that must stay unchanged.
    auto guide =
        std::make_shared<TranslationGuide>(Glossary({{.original = "Winterfell", .translation = "Invernalia"},
                                                     {.original = "Arya", .translation = "Arya"}}),
                                           std::nullopt, "");
    return Translator(std::move(backend), "inglés", SpanishVariant::neutro, 2, 0, 2, noCache(), guide);
}

// Four cases: an entry between codes, a line without entries, a line with two entries, and an
// entry in capitals, which "¡ARYA!" satisfies.
const std::vector<std::string> texts = {"⟪0⟫Winterfell⟪1⟫ stands.", "Good.", "Arya and Winterfell.", "ARYA!"};

TEST(GlossaryCheckTest, FindsTheLinesThatMissAnEntryWholeWordsAndPlurals) {
    const Glossary glossary({{.original = "Winterfell", .translation = "Invernalia"},
                             {.original = "Maester", .translation = "maestre"}});
    const std::vector<std::string> sources = {"Winterfell.", "Two Maesters.", "The maester.", "Fine.",
                                              "winterfells"};
    const std::vector<std::string> spanish = {"INVERNALIA.", "Dos maestres.", "El sabio.", "Bien.",
                                              "Invierno"};
    // Indexes count from 0. "INVERNALIA" passes because case is ignored, and "winterfells" isn't
    // the whole word, so "Invierno" is accepted there. That leaves index 2, where "El sabio" lacks
    // "maestre".
    EXPECT_EQ(GlossaryCheck::linesToAskAgain(glossary, sources, spanish), (std::vector<std::size_t>{2}))
        << "«Maesters» is not «Maester», and «maestres» is its plural";
}

TEST(GlossaryCheckTest, KeepsAnAnswerOnlyWhenItUsesEveryEntryAndKeepsItsCodes) {
    // Asked again, the engine uses the name but drops the codes of line 1.
    const auto backend = std::make_shared<AnsweringBackend>([](const std::string& block) {
        return block == "⟪0⟫Winterfell⟪1⟫ stands." ? std::string("Invernalia se mantiene.")
                                                   : "Arya e Invernalia.";
    });
    std::vector<std::string> spanish = {"⟪0⟫Invierno⟪1⟫ resiste.", "Bien.", "Arya e Invierno.", "¡ARYA!"};
    TokenUsage tokens;
    const auto warnings = GlossaryCheck::apply(translatorWith(backend), texts, spanish, tokens, {});
    EXPECT_EQ(spanish,
              (std::vector<std::string>{"⟪0⟫Invierno⟪1⟫ resiste.", "Bien.", "Arya e Invernalia.", "¡ARYA!"}));
    // Warnings count lines from 1, so index 0 is "línea 1".
    EXPECT_EQ(warnings, (std::vector<std::string>{"La línea 1 no usa «Invernalia» para «Winterfell»."}));
    ASSERT_EQ(backend->prompts().size(), 1U) << "both lines in one request, and only they";
    EXPECT_TRUE(backend->prompts()[0].starts_with(
        "NOMBRES Y TÉRMINOS (usalos siempre así):\nWinterfell → Invernalia\nArya → Arya\n\n"));
}

TEST(GlossaryCheckTest, ARequestThatFailsLeavesItsLinesAndNamesThem) {
    // The error is fatal, yet apply() doesn't let it out: the translation already exists, and the
    // failure shows only as warnings.
    const auto backend = std::make_shared<AnsweringBackend>(
        [](const std::string&) -> std::string { throw TranslationError("Pedido inválido (400): no", true); });
    std::vector<std::string> spanish = {"⟪0⟫Invierno⟪1⟫ resiste.", "Bien.", "Arya e Invierno.", "¡ARYA!"};
    const auto before = spanish;
    TokenUsage tokens;
    const auto warnings = GlossaryCheck::apply(translatorWith(backend), texts, spanish, tokens, {});
    EXPECT_EQ(spanish, before);
    EXPECT_EQ(warnings, (std::vector<std::string>{"La línea 1 no usa «Invernalia» para «Winterfell».",
                                                  "La línea 3 no usa «Invernalia» para «Winterfell»."}));

    std::stop_source stop;
    const auto stopping = std::make_shared<AnsweringBackend>([&](const std::string&) -> std::string {
        // The stop is requested before the throw, as when a user stops a running request; unlike
        // the error above, this must reach the caller.
        stop.request_stop();
        throw CancellationError();
    });
    EXPECT_THROW(GlossaryCheck::apply(translatorWith(stopping), texts, spanish, tokens, stop.get_token()),
                 CancellationError);
    std::vector<std::string> kept = {"⟪0⟫Invernalia⟪1⟫ resiste.", "Bien.", "Arya e Invernalia.", "¡ARYA!"};
    EXPECT_TRUE(GlossaryCheck::apply(translatorWith(backend), texts, kept, tokens, {}).empty())
        << "nothing to ask, and nothing sent, when every line keeps the entries";
    // Still the one request from the first apply() with this backend; the call with correct lines
    // added none.
    EXPECT_EQ(backend->prompts().size(), 1U);
}

} // namespace
} // namespace TalvoKit
