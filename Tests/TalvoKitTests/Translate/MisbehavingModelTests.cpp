/*
 * Runs the translator against scripted models that answer badly and checks that each line ends up
 * as its own translation or stays in English and is counted. The translator sends its prompts to
 * the scripted engine, which recovers the batch from the prompt and returns the model's scripted
 * answer. The number of requests is compared as well, so a change in how failures are retried
 * shows up here.
 */
#include "Support/MisbehavingModels.h"
#include "Support/TranslationErrorOf.h"
#include "TalvoKit/Translate/Engines/TranslationError.h"
#include "TalvoKit/Translate/Translator.h"

#include <atomic>
#include <gtest/gtest.h>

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

} // namespace
} // namespace TalvoKit
