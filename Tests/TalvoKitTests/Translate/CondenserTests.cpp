#include "Support/ScriptedServer.h"
#include "TalvoKit/Translate/Condenser.h"
#include "TalvoKit/Translate/Engines/OpenAICompatibleBackend.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace TalvoKit {
namespace {

TEST(Condenser, KeepsOnlyAShorterAnswerThatHoldsEveryTagAndPlaceholder) {
    struct Row {
        const char* original;
        const char* shortened;
        bool kept;
    };
    for (const Row& row : std::vector<Row>{
             {"¡Vamos, vamos, rápido!", "¡Vamos!", true},
             {"<i>¡Vamos, vamos, rápido!</i>", "<i>¡Vamos!</i>", true},
             {"⟪0⟫¡Vamos, vamos, rápido!⟪1⟫", "⟪0⟫¡Vamos!⟪1⟫", true},
             {"¡Vamos, vamos!", "¡Vamos, vamos!", false},         // not shorter
             {"¡Vamos!", "¡Vamos ya mismo!", false},              // longer
             {"<i>¡Vamos, vamos, rápido!</i>", "¡Vamos!", false}, // lost its tags
             {"⟪0⟫¡Vamos, vamos, rápido!", "¡Vamos!", false},     // lost a placeholder
             {"¡Vamos, vamos, rápido!", "  \n", false},           // nothing
             {"¡Vamos,\nvamos!", "<i>¡Vamos!</i>", false},        // invented a tag
         }) {
        SCOPED_TRACE(row.original + std::string(" → ") + row.shortened);
        EXPECT_EQ(Condenser::acceptable(row.original, row.shortened), row.kept);
    }
}

TEST(Condenser, ARequestThatFailsLeavesItsCuesWithAWarning) {
    Testing::ScriptedServer server;
    server.script({{400, "no"}});
    const Condenser condenser(
        std::make_shared<OpenAICompatibleBackend>(server.url("/v1"), "m", "", "Local", 0.3, 10),
        SpanishVariant::rioplatense, 40);
    const auto result = condenser.condense({{"¡Vamos, vamos, rápido!", 8}, {"¡Corré ya!", 5}}, {});
    ASSERT_EQ(result.shortened.size(), 2U);
    EXPECT_FALSE(result.shortened[0] || result.shortened[1]);
    EXPECT_EQ(result.warnings, std::vector<std::string>{
                                   "No pude acortar 2 subtítulos muy rápidos (Pedido inválido (400): no)"});
    const auto sent = nlohmann::json::parse(server.received().at(0).body);
    EXPECT_NE(sent["messages"][0]["content"].get<std::string>().find("- Registro: español rioplatense"),
              std::string::npos)
        << "the register of the run";
}

} // namespace
} // namespace TalvoKit
