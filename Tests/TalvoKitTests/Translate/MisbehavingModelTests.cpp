#include "Support/MisbehavingModels.h"
#include "Support/TranslatedDialogue.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/Translator.h"

#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace TalvoKit {
namespace {

using namespace Testing;

/// A scripted model behind the engine interface, counting the requests it was sent.
class ScriptedModel : public TranslationBackend {
public:
    // Keeps a reference, so the model must outlive the engine; in the test both live within one
    // turn of the loop.
    explicit ScriptedModel(const MisbehavingModels::Model& model) : model_(model) {}
    std::string label() const override { return "modelo con guion"; }
    Reply send(const std::string& /*system*/, const std::string& prompt,
               std::stop_token /*stop*/) const override {
        ++requests;
        return model_.answer(MisbehavingModels::batchOf(prompt));
    }
    // Mutable because send is const, and atomic so that sends from several threads would still be
    // counted correctly.
    mutable std::atomic<std::size_t> requests = 0;

private:
    const MisbehavingModels::Model& model_;
};

TEST(MisbehavingModels, NoLineEverLandsUnderAnotherLinesTimeAndEveryEnglishLineIsCounted) {
    const auto lines = MisbehavingModels::lines();
    for (const auto& model : MisbehavingModels::all()) {
        SCOPED_TRACE(model.name);
        const auto engine = std::make_shared<ScriptedModel>(model);
        const Translator translator(engine, "inglés", SpanishVariant::neutro, MisbehavingModels::batchSize,
                                    MisbehavingModels::contextLines, 1, nullptr);
        // A model marked as failing must end the whole run with a fatal error, after exactly the
        // expected number of requests.
        if (model.fails) {
            const TranslationError error = translationErrorOf(
                [&] { translator.translateAll(lines, [](const TranslationProgress&) {}, {}); });
            EXPECT_TRUE(error.fatal());
            EXPECT_EQ(engine->requests, model.requests);
            continue;
        }
        const auto result = translator.translateAll(lines, [](const TranslationProgress&) {}, {});
        int english = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE(lines[i]);
            // A line equal to its source counts as untranslated; any other text must be the
            // translation of this very line, which catches answers shifted by one.
            if (result.translations[i] == lines[i])
                ++english;
            else
                EXPECT_EQ(result.translations[i], MisbehavingModels::translated(lines[i]));
        }
        EXPECT_EQ(english, model.untranslated);
        EXPECT_EQ(result.progress.failed, english) << "every line left in English is counted";
        EXPECT_EQ(engine->requests, model.requests);
        for (const auto& warning : result.warnings)
            EXPECT_EQ(warning.find("recibidos 1)"), std::string::npos) << warning;
    }
}

/// Twenty cues of digit-free dialogue, the stretch of the film from "Where are we going?" on.
std::vector<TranslatedDialogue::Cue> twentyCues() {
    const auto cues = TranslatedDialogue::cues(DORAVIVA_FIXTURES);
    const auto first = std::find_if(cues.begin(), cues.end(),
                                    [](const auto& cue) { return cue.english == "Where are we going?"; });
    return {first, first + 20};
}

/// A model that translates every line as the dialogue does, and gets every batch of three
/// lines or more wrong in its own way.
class DialogueModel : public TranslationBackend {
public:
    using Wrong = std::function<std::vector<std::string>(std::vector<std::string> translations,
                                                         const std::string& contextTranslation)>;
    DialogueModel(const std::vector<TranslatedDialogue::Cue>& cues, Wrong wrong) : wrong_(std::move(wrong)) {
        for (const auto& cue : cues)
            spanish_[cue.english] = cue.spanish;
    }
    std::string label() const override { return "diálogo con guion"; }
    Reply send(const std::string& /*system*/, const std::string& prompt,
               std::stop_token /*stop*/) const override {
        ++requests;
        const auto batch = MisbehavingModels::batchOf(prompt);
        std::vector<std::string> translations;
        for (const auto& block : batch.blocks)
            translations.push_back(spanish_.at(block));
        if (batch.blocks.size() >= 3)
            translations =
                wrong_(translations, batch.context.empty() ? "" : spanish_.at(batch.context.back()));
        return {BlockProtocol::build(MisbehavingModels::numberedFrom(1, translations))};
    }

    mutable std::atomic<std::size_t> requests = 0;

private:
    std::map<std::string, std::string> spanish_;
    Wrong wrong_;
};

TEST(MisbehavingModels, GoodAnswersOfRealDialogueLoseNoLineAndCostOneRequestABatch) {
    const auto cues = TranslatedDialogue::cues(DORAVIVA_FIXTURES);
    const auto twenty = twentyCues();
    const auto asIs = [](std::vector<std::string> texts, const std::string&) { return texts; };
    struct Row {
        std::vector<TranslatedDialogue::Cue> cues;
        int batchSize;
        std::size_t requests;
        std::size_t warnings;
    };
    // Look-alike lines ("Yes." and "Yeah.", "Hello?" and "Hello? Who is this?", "Wait." and
    // "Wait, wait, wait.") inside the batches and at their edges. The one a number cannot vouch
    // for: a batch that ends on two lines translated alike ("Yeah." and "Yes." are both "Sí."),
    // as a model that slid a line early and repeated its last answers. It costs three requests
    // (the batch cut between the two, the second asked again without context), never a line.
    for (const auto& row : {Row{cues, 40, 3, 0}, Row{twenty, 5, 4, 0}, Row{cues, 7, 16 + 3, 2}}) {
        SCOPED_TRACE(row.batchSize);
        const auto model = std::make_shared<DialogueModel>(row.cues, asIs);
        const Translator translator(model, "inglés", SpanishVariant::neutro, row.batchSize, 4, 3, nullptr);
        const auto result = translator.translateAll(TranslatedDialogue::english(row.cues),
                                                    [](const TranslationProgress&) {}, {});
        for (std::size_t i = 0; i < row.cues.size(); ++i)
            EXPECT_EQ(result.translations[i], row.cues[i].spanish);
        EXPECT_EQ(model->requests, row.requests);
        EXPECT_EQ(result.warnings.size(), row.warnings);
    }
}

TEST(MisbehavingModels, DigitFreeDialogueThatSlidOrMergedNeverLandsUnderAnotherCuesTime) {
    const auto cues = twentyCues();
    const auto english = TranslatedDialogue::english(cues);
    const std::vector<std::pair<std::string, DialogueModel::Wrong>> models = {
        {"context answered as block 1, the rest slid",
         [](std::vector<std::string> texts, const std::string& context) {
             if (!context.empty()) {
                 texts.insert(texts.begin(), context);
                 texts.pop_back();
             }
             return texts;
         }},
        {"every block one line early, the last repeated",
         [](std::vector<std::string> texts, const std::string&) {
             texts.erase(texts.begin());
             texts.push_back(texts.back());
             return texts;
         }},
        {"every block one line early, the last empty",
         [](std::vector<std::string> texts, const std::string&) {
             texts.erase(texts.begin());
             texts.emplace_back();
             return texts;
         }},
        {"two lines merged, the next block repeating the second",
         [](std::vector<std::string> texts, const std::string&) {
             texts[1] += " " + texts[2];
             return texts;
         }},
    };
    for (const auto& [name, wrong] : models) {
        SCOPED_TRACE(name);
        // The command line's defaults but the batch size: several batches out at once, each
        // answered while the one before it may still be out.
        const Translator translator(std::make_shared<DialogueModel>(cues, wrong), "inglés",
                                    SpanishVariant::neutro, 5, 4, 3, nullptr);
        const auto result = translator.translateAll(english, [](const TranslationProgress&) {}, {});
        for (std::size_t i = 0; i < cues.size(); ++i)
            EXPECT_EQ(result.translations[i], cues[i].spanish) << cues[i].english;
        EXPECT_EQ(result.progress.failed, 0);
    }
}

} // namespace
} // namespace TalvoKit
