/*
 * Runs whole translation jobs against a local scripted chat service and checks what a glossary, a
 * brief and instructions change in the requests, the written subtitles, the token totals and the
 * warnings. The fixture writes an episode into a season folder, runs the job with an engine
 * pointed at the service, and reads the output file back. The service translates from what each
 * request carries, so a right word in the output proves that the entry or character line reached
 * it. Season folder, cache and request log last for a whole test, so later runs in it build on
 * earlier ones and counts are taken as differences.
 */
#include "Support/ErrorOf.h"
#include "Support/ScriptedServer.h"
#include "Support/TemporaryFolder.h"
#include "TalvoKit/Job/TranslationJob.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Platform/Text.h"
#include "TalvoKit/Subtitles/Subtitles.h"
#include "TalvoKit/Translate/BlockProtocol.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"
#include "TalvoKit/Translate/GlossaryError.h"
#include "TalvoKit/Translate/TokenEstimate.h"
#include "TalvoKit/Translate/Translator.h"

#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

/// One request as the service received it.
struct Request {
    // The content of the first message; a body with a single message puts the same text here and
    // in `prompt`.
    std::string system;
    std::string prompt;

    // Told by the opening word of the system text, so rewording the start of the brief's
    // instructions means changing this too. A request that is neither brief nor translation is the
    // engine check.
    bool isBrief() const { return system.starts_with("Preparás"); }
    bool isTranslation() const { return prompt.find(BlockProtocol::header) != std::string::npos; }
    /// The glossary lines the request carried, in order.
    std::vector<std::string> entries() const {
        // Has to match the job's prompt letter for letter: if the heading changes, requests seem
        // to carry no entries and the service stops following the glossary.
        const std::string header = "NOMBRES Y TÉRMINOS (usalos siempre así):\n";
        if (!prompt.starts_with(header))
            return {};
        // The section ends at the first blank line. With a single entry the text between heading
        // and blank line is just "Winterfell → Invernalia", which splits into one element.
        const auto end = prompt.find("\n\n");
        return Text::split(std::string_view(prompt).substr(header.size(), end - header.size()), '\n');
    }
    // Call this on translation requests only: without the header `rfind` gives npos and `substr`
    // throws. The last header counts, so anything before it, such as the glossary section, stays
    // out of the blocks. Block numbers are dropped.
    std::vector<std::string> blocks() const {
        std::vector<std::string> found;
        for (const auto& [number, text] :
             BlockProtocol::split(prompt.substr(prompt.rfind(BlockProtocol::header))))
            found.push_back(text);
        return found;
    }
};

/// A translation service with a mind of its own, as models are: left alone it calls Winterfell
/// «Invierno» and speaks to everyone in the masculine. It follows a glossary entry only when the
/// request carries it, and makes adjectives agree with Arya only when the system text says she
/// is a woman. Lines in `stubborn` ignore the glossary the first `stubborn[line]` times they
/// are asked. The brief request gets `briefAnswer`, or `briefStatus` when that is not 200.
class ScriptedTranslator {
public:
    // The handler keeps `this`, so the object has to stay where it was built; its mutex already
    // rules out copying and moving.
    ScriptedTranslator() {
        server_.answerWith([this](const Testing::Received& received) { return answer(received); });
    }

    std::shared_ptr<const TranslationBackend> engine() const {
        return std::make_shared<OpenAICompatibleBackend>(server_.url("/v1"), "m", "", "Guion", 0.3, 10);
    }

    // Reads the server's log afresh at each call. It spans the whole test and includes the engine
    // checks, which is why tests index past them or subtract an earlier count.
    std::vector<Request> requests() const {
        std::vector<Request> found;
        for (const auto& received : server_.received()) {
            const auto body = nlohmann::json::parse(received.body);
            found.push_back({body["messages"].front()["content"].get<std::string>(),
                             body["messages"].back()["content"].get<std::string>()});
        }
        return found;
    }
    std::vector<Request> translations() const {
        auto found = requests();
        std::erase_if(found, [](const Request& request) { return !request.isTranslation(); });
        return found;
    }
    /// The translation request whose first block is `block`.
    Request translationOf(const std::string& block) const {
        // Looks by content, so a test need not rely on the order in which batches arrive.
        for (auto& request : translations())
            if (request.blocks().front() == block)
                return request;
        // This marks the test failed but does not stop it. The empty request returned has no
        // entries, so a later check for emptiness would pass; the failure recorded here is what
        // counts.
        ADD_FAILURE() << "no request begins with " << block;
        return {};
    }
    std::size_t briefRequests() const {
        const auto found = requests();
        return static_cast<std::size_t>(std::count_if(
            found.begin(), found.end(), [](const Request& request) { return request.isBrief(); }));
    }

    // The handler reads this and `briefStatus` without a lock, so set them before a run starts.
    std::string briefAnswer;
    int briefStatus = 200;
    // Keyed by the whole source text of a block. The numbers are used up as lines are asked, so a
    // second run in the same test starts from what the first one left.
    std::map<std::string, int> stubborn;

private:
    Testing::Answer answer(const Testing::Received& received) {
        const auto body = nlohmann::json::parse(received.body);
        const Request request{body["messages"].front()["content"].get<std::string>(),
                              body["messages"].back()["content"].get<std::string>()};
        // What the engine check gets, being neither a brief nor a translation.
        std::string content = "PONG";
        if (request.isBrief()) {
            if (briefStatus != 200)
                return {briefStatus, R"({"error":{"message":"no"}})"};
            content = briefAnswer;
        } else if (request.isTranslation()) {
            content = translate(request);
        }
        // The brief and the batches bill on different scales, so that a total tells them apart.
        const nlohmann::json usage = request.isBrief()
                                         ? nlohmann::json{{"prompt_tokens", 1000}, {"completion_tokens", 100}}
                                         : nlohmann::json{{"prompt_tokens", 10}, {"completion_tokens", 1}};
        // The extra braces matter: nlohmann reads a list of string-led pairs as an object, so one
        // more level is needed to make `choices` an array holding one object.
        const nlohmann::json answer = {
            {"choices", {{{"message", {{"role", "assistant"}, {"content", content}}}}}}, {"usage", usage}};
        return {200, answer.dump()};
    }

    std::string translate(const Request& request) {
        std::map<std::string, std::string> carried;
        // The value runs to the end of the line, so a note in parentheses would be part of it and
        // would turn up in the translation.
        for (const auto& line : request.entries())
            if (const auto arrow = line.find(" → "); arrow != std::string::npos)
                carried[line.substr(0, arrow)] = line.substr(arrow + std::string(" → ").size());
        // The line must match whole, with a line break on both sides; a character line that ended
        // the system text would not be found.
        const bool herGender = request.system.find("\n- Arya: mujer\n") != std::string::npos;
        std::vector<std::pair<long long, std::string>> blocks;
        for (const auto& text : request.blocks()) {
            // Requests may be answered on several threads at once, and both the lookup and the
            // countdown below touch the shared map.
            const std::lock_guard lock(mutex_);
            // Asking `contains` first keeps `[]` from adding lines nobody listed. A count of 2 is
            // compared as 2, then 1, then 0, so the first two askings ignore the glossary and the
            // third follows it.
            const bool ignores = stubborn.contains(text) && stubborn[text]-- > 0;
            // The rest of the English stays in the answer, so a test can tell which line it came
            // from and which words were replaced.
            std::string spanish = "es: " + text;
            replace(spanish, "Are you tired", herGender ? "¿Estás cansada" : "¿Estás cansado");
            replace(spanish, "Winterfell",
                    !ignores && carried.contains("Winterfell") ? carried["Winterfell"] : "Invierno");
            // Blocks are numbered from 1 by their place in the request, not by the numbers it
            // carried.
            blocks.emplace_back(static_cast<long long>(blocks.size() + 1), spanish);
        }
        return BlockProtocol::build(blocks);
    }

    // The search goes on after the inserted text, so a replacement that contains the original,
    // such as Arya for Arya, does not loop. `from` must not be empty: an empty one is found again
    // at each step and the loop never ends.
    static void replace(std::string& text, const std::string& from, const std::string& to) {
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }

    mutable Testing::ScriptedServer server_;
    // Guards the countdown in `stubborn`.
    std::mutex mutex_;
};

// Cue i is numbered i + 1, starts at second i and lasts half a second: the third text gets "3" and
// 00:00:02,000 --> 00:00:02,500. The seconds have room for one digit, so pass ten texts at most.
std::string srt(const std::vector<std::string>& texts) {
    std::string file;
    for (std::size_t i = 0; i < texts.size(); ++i)
        file += std::to_string(i + 1) + "\n00:00:0" + std::to_string(i) + ",000 --> 00:00:0" +
                std::to_string(i) + ",500\n" + texts[i] + "\n\n";
    return file;
}

class GlossaryJobTest : public ::testing::Test {
protected:
    GlossaryJobTest() { fs::create_directories(season()); }

    // Episodes of one test share this folder, and with it the glossary and instructions files that
    // a run finds beside its source.
    fs::path season() const { return folder / "Temporada 1"; }

    /// Translates an episode of `texts` in the season folder; returns its Spanish texts.
    std::vector<std::string> translate(const std::string& episode, const std::vector<std::string>& texts,
                                       JobOptions options, JobResult* result = nullptr) {
        // Batches of two make the number of requests easy to work out: five lines are three
        // batches. An untouched default is what gets replaced, so a test cannot ask for the
        // default size through this helper.
        options.batchSize = options.batchSize == JobOptions{}.batchSize ? 2 : options.batchSize;
        // Without context lines a request holds just its own lines, so an entry it carries is
        // there because of them.
        options.contextLines = 0;
        // An episode translated again writes over its last translation; the generated cues are
        // too short to read at the usual speed, which is not what these tests are about.
        options.overwrite = true;
        options.maxReadingSpeed = 100;
        const auto source = season() / (episode + ".en.srt");
        Files::write(source, srt(texts));
        // The cache folder is the same for each run of a test, so a second run finds what the
        // first one stored unless `useCache` is off.
        const TranslationJob job({}, service.engine(), options, folder / "cache");
        const auto done = job.run(source, [](const JobUpdate&) {}, {});
        if (result)
            *result = done;
        return Subtitles::load(done.outputPath, "subrip")->texts();
    }

    // The exact bytes, so comments, tabs and the order of lines are compared too.
    std::string folderGlossary() const { return Files::readAll(season() / "doraviva-glosario.tsv"); }

    Testing::TemporaryFolder folder;
    ScriptedTranslator service;
};

TEST_F(GlossaryJobTest, EachRequestCarriesTheEntriesItsLinesNeedAndTheSystemTextStaysAsItWas) {
    // Written outside the season folder, so it can only be found through the `glossaryFile`
    // option. The third column is a note.
    const auto glossary = folder.write("mine.tsv", "Winterfell\tInvernalia\nArya\tArya\tla hija menor\n");
    const auto spanish =
        translate("e1", {"We ride to Winterfell.", "Good.", "Fine.", "Bye.", "ARYA is here.", "Where?"},
                  {.useCache = false, .glossaryFile = glossary});

    EXPECT_EQ(spanish[0], "es: We ride to Invernalia.");
    const auto requests = service.translations();
    ASSERT_EQ(requests.size(), 3U);
    EXPECT_EQ(service.translationOf("We ride to Winterfell.").entries(),
              (std::vector<std::string>{"Winterfell → Invernalia"}));
    EXPECT_TRUE(service.translationOf("Fine.").entries().empty())
        << "a batch without the term carries nothing";
    EXPECT_TRUE(service.translationOf("Fine.").prompt.starts_with("Traducí los siguientes 2 bloques."));
    // Upper case in the line still finds the entry, which is sent as the glossary spells it, with
    // the note in parentheses.
    EXPECT_EQ(service.translationOf("ARYA is here.").entries(),
              (std::vector<std::string>{"Arya → Arya (la hija menor)"}));
    // The expected text comes from a translator built directly, not from a copy kept here, so
    // rewording the system text does not break the test; a difference between the two does.
    const std::string today =
        Translator(service.engine(), "inglés", SpanishVariant::neutro, 2, 0, 1, nullptr).systemPrompt();
    for (const auto& request : requests)
        EXPECT_EQ(request.system, today) << "no brief, no instructions: the system text is today's";
    EXPECT_EQ(service.briefRequests(), 0U);
    EXPECT_FALSE(fs::exists(season() / "doraviva-glosario.tsv")) << "nothing proposed, nothing written";
}

TEST_F(GlossaryJobTest, TheBriefSettlesNamesThatTheNextEpisodeReadsWithoutAskingAgain) {
    Files::write(season() / "doraviva-glosario.tsv", "# mis nombres\nArya\tArya\tnombre\n");
    // Usable lines are mixed with ones to be dropped: an introduction, a character described by
    // neither gender, a term the user has already settled, a name absent from the episode and a
    // term line without its colon. Of the terms, Winterfell alone should reach the glossary file.
    service.briefAnswer = "Estos son:\n"
                          "PERSONAJE: Arya | mujer\n"
                          "PERSONAJE: Jon | caballero\n"
                          "TÉRMINO: Winterfell | Invernalia\n"
                          "TÉRMINO: Arya | Aria\n"
                          "TÉRMINO: Braavos | Braavos\n"
                          "TÉRMINO Invernalia\n"
                          "SINOPSIS: Arya vuelve a casa.\n";
    const std::vector<std::string> first = {"Arya, are you tired?", "Are you tired, Arya?",
                                            "We ride to Winterfell.", "Back at Winterfell.", "Good night."};
    JobResult result;
    const auto spanish = translate("e1", first, {.brief = true}, &result);

    EXPECT_EQ(service.briefRequests(), 1U);
    const auto briefRequest = service.requests()[1];
    ASSERT_TRUE(briefRequest.isBrief()) << "the brief comes after the engine check, before the first batch";
    // Both names occur twice in the five lines, and the brief request lists them with that count.
    EXPECT_NE(briefRequest.prompt.find("\nArya (2)\nWinterfell (2)\n"), std::string::npos)
        << briefRequest.prompt;
    EXPECT_EQ(spanish[1], "es: ¿Estás cansada, Arya?") << "the characters reach the system text";
    EXPECT_EQ(spanish[2], "es: We ride to Invernalia.") << "the proposed term reaches the requests";
    for (const auto& request : service.translations()) {
        EXPECT_NE(request.system.find("\n\nPERSONAJES:\n- Arya: mujer\n"), std::string::npos);
        EXPECT_TRUE(request.system.ends_with("\n\nSINOPSIS:\nArya vuelve a casa.")) << request.system;
        EXPECT_EQ(request.system.find("Jon"), std::string::npos) << "a line of no known form is ignored";
    }
    EXPECT_EQ(folderGlossary(), "# mis nombres\nArya\tArya\tnombre\nWinterfell\tInvernalia\t# propuesto\n")
        << "the user's entries stay as they are; Braavos is not in this episode";
    EXPECT_TRUE(result.warnings.empty());
    // With three batches the total is 1000 + 30 in and 100 + 3 out. The engine check is answered
    // with a usage of 10 and 1 as well, but it is left out of the job's total.
    const auto batches = static_cast<long long>(service.translations().size());
    EXPECT_EQ(result.tokens, (TokenUsage{.input = 1000 + (10 * batches), .output = 100 + batches}))
        << "the brief is paid for like the batches";

    const std::size_t before = service.requests().size();
    translate("e2", {"Winterfell burns.", "Arya runs."}, {.brief = false});
    const auto second = service.requests();
    ASSERT_EQ(second.size() - before, 2U) << "the engine check and one batch: no brief";
    // Winterfell was written to the file by the first episode's brief. Its "# propuesto" mark is
    // not sent as a note, while the user's "nombre" is. Arya comes first although Winterfell is in
    // the earlier line.
    EXPECT_EQ(second.back().entries(),
              (std::vector<std::string>{"Arya → Arya (nombre)", "Winterfell → Invernalia"}));

    // The glossary file has gained the Winterfell line since the first run, yet the cached lines
    // still serve, because they were already translated with that term.
    const std::size_t afterSecond = service.requests().size();
    EXPECT_EQ(translate("e1", first, {.brief = true}), spanish);
    EXPECT_EQ(service.requests().size() - afterSecond, 1U)
        << "run again, the brief and every line come from the cache: only the engine check is sent";
}

TEST_F(GlossaryJobTest, TheEstimateCountsTheGlossaryAndTheBriefTheRunThenSends) {
    Files::write(season() / "doraviva-glosario.tsv", "Winterfell\tInvernalia\n");
    const auto source = season() / "e1.en.srt";
    Files::write(source, srt({"Arya, are you tired?", "Are you tired, Arya?", "We ride to Winterfell.",
                              "Back at Winterfell.", "Good night."}));
    // The fixture's helper is not used here because the estimate and the run must come from one
    // job with the same options. With the cache off, each line is both counted and sent.
    JobOptions options;
    options.useCache = false;
    options.batchSize = 2;
    options.contextLines = 0;
    options.brief = true;
    options.maxReadingSpeed = 100;
    const TranslationJob job({}, service.engine(), options, folder / "cache");
    const TokenEstimate estimate = job.estimate(source, {});
    EXPECT_TRUE(service.requests().empty()) << "an estimate sends nothing";

    // A brief that settles nothing leaves the system text as the estimate saw it.
    service.briefAnswer = "Nada que decir.";
    job.run(source, [](const JobUpdate&) {}, {});
    std::size_t paid = 0;
    std::int64_t input = 0;
    // The engine check is skipped, since the estimate does not count it.
    for (const auto& request : service.requests())
        if (request.isBrief() || request.isTranslation()) {
            ++paid;
            // Tokens are worked out for each request and then added up. The comparison below is
            // exact, so this sum must follow the same steps as the estimate.
            input += TokenEstimate::tokensFor(TokenEstimate::characters(request.system + request.prompt),
                                              service.engine()->charactersPerToken());
        }
    EXPECT_EQ(service.briefRequests(), 1U);
    EXPECT_EQ(estimate.requests, paid) << "the brief is one request more";
    EXPECT_EQ(estimate.tokens.input, input) << "the glossary section and the brief are counted as sent";
    // The length of the answers is not known beforehand, so it is enough that some output is
    // foreseen.
    EXPECT_GT(estimate.tokens.output, 0);
}

TEST_F(GlossaryJobTest, AFailedBriefIsAWarningAndABriefWithNothingToAskCostsNoRequest) {
    // Arya is in both lines of the episode below, so there is a name to ask about and the brief
    // request really goes out and fails.
    service.briefStatus = 400;
    JobResult result;
    const auto spanish =
        translate("e1", {"Tell Arya.", "Arya knows."}, {.useCache = false, .brief = true}, &result);
    EXPECT_EQ(spanish[1], "es: Arya knows.");
    ASSERT_EQ(result.warnings.size(), 1U);
    // The start and the end are checked apart, leaving room between them for what the service
    // itself said.
    EXPECT_TRUE(result.warnings[0].starts_with(
        "No pude preparar el resumen de personajes y términos (Pedido inválido "
        "(400)"))
        << result.warnings[0];
    EXPECT_TRUE(result.warnings[0].ends_with("); la traducción sigue sin él."));

    const std::size_t before = service.briefRequests();
    translate("e2", {"Good night.", "Fine."}, {.useCache = false, .brief = true});
    EXPECT_EQ(service.briefRequests(), before) << "no repeated name, nothing to ask";
}

TEST_F(GlossaryJobTest, ALineThatMissesAnEntryIsAskedAgainAndNamedWhenItStillDoes) {
    Files::write(season() / "doraviva-glosario.tsv", "Winterfell\tInvernalia\n");
    // Each line is asked at most twice: a count of 1 fails once and then obeys, a count of 2 fails
    // both times.
    service.stubborn = {{"Winterfell stands.", 1}, {"Winterfell falls.", 2}};
    JobResult result;
    const auto spanish = translate("e1", {"Good.", "Winterfell stands.", "Winterfell falls.", "Fine."},
                                   {.useCache = false}, &result);

    EXPECT_EQ(spanish[1], "es: Invernalia stands.") << "kept the second time";
    EXPECT_EQ(spanish[2], "es: Invierno falls.") << "the first translation stays when the second misses too";
    const auto requests = service.translations();
    ASSERT_EQ(requests.size(), 3U) << "two batches, then one request for both lines";
    // The two lines were in different batches, (Good, stands) and (falls, Fine). The extra request
    // gathers the ones that missed and leaves their neighbours out.
    EXPECT_EQ(requests[2].blocks(), (std::vector<std::string>{"Winterfell stands.", "Winterfell falls."}));
    EXPECT_EQ(requests[2].entries(), (std::vector<std::string>{"Winterfell → Invernalia"}));
    EXPECT_EQ(result.warnings,
              (std::vector<std::string>{"La línea 3 no usa «Invernalia» para «Winterfell»."}));
    // Three requests at 10 in and 1 out each.
    EXPECT_EQ(result.tokens, (TokenUsage{.input = 30, .output = 3})) << "the asking again counts too";
}

TEST_F(GlossaryJobTest, EditingTheGlossaryRetranslatesOnlyTheLinesItTouches) {
    Files::write(season() / "doraviva-glosario.tsv", "Winterfell\tInvernalia\nArya\tArya\n");
    const std::vector<std::string> texts = {"To Winterfell.", "Good night.", "Arya sleeps.", "Fine."};
    translate("e1", texts, {});
    const std::size_t before = service.translations().size();

    // Only Winterfell's translation changes. Arya's entry stays the same, so her line must still
    // come from the cache although it uses the glossary.
    Files::write(season() / "doraviva-glosario.tsv", "Winterfell\tInvernal\nArya\tArya\n");
    const auto spanish = translate("e1", texts, {});
    const auto requests = service.translations();
    ASSERT_EQ(requests.size() - before, 1U);
    // Good night would have shared the batch in a full run; being cached, it is not sent along.
    EXPECT_EQ(requests.back().blocks(), (std::vector<std::string>{"To Winterfell."}));
    EXPECT_EQ(spanish, (std::vector<std::string>{"es: To Invernal.", "es: Good night.", "es: Arya sleeps.",
                                                 "es: Fine."}));
}

TEST_F(GlossaryJobTest, InstructionsComeFromTheRunOrFromTheFolder) {
    Files::write(season() / "doraviva-indicaciones.txt", "Tratá de usted al rey.\n");
    translate("e1", {"Good."}, {.useCache = false});
    EXPECT_TRUE(service.translations().back().system.ends_with("\n\nINDICACIONES:\nTratá de usted al rey."));
    // The folder's file is still there, so this also shows that the run's own instructions replace
    // it and are not added to it. With the cache off, the repeated line is sent again and `back()`
    // is this run's request.
    translate("e1", {"Good."}, {.useCache = false, .instructions = "Nada de «che»."});
    EXPECT_TRUE(service.translations().back().system.ends_with("\n\nINDICACIONES:\nNada de «che»."));
}

TEST_F(GlossaryJobTest, ABadGlossaryLineStopsTheRunBeforeAnyBatch) {
    // The second line has neither tab nor translation; the message must give its number counted
    // from 1.
    Files::write(season() / "doraviva-glosario.tsv", "Winterfell\tInvernalia\nArya\n");
    const auto source = season() / "e1.en.srt";
    Files::write(source, srt({"Arya."}));
    const TranslationJob job({}, service.engine(), {}, folder / "cache");
    const auto error = Testing::errorOf<GlossaryError>([&] { job.run(source, [](const JobUpdate&) {}, {}); });
    EXPECT_STREQ(error.what(),
                 "La línea 2 del glosario «doraviva-glosario.tsv» no tiene traducción: separá el "
                 "original y la traducción con un tabulador.");
    // Checks for translations, not for requests of any kind: the rule is that no batch goes out.
    EXPECT_TRUE(service.translations().empty());
    EXPECT_FALSE(fs::exists(season() / "e1.es.srt"));
}

} // namespace
} // namespace TalvoKit
