#include "TalvoKit/Translate/Engines/Provider.h"

#include <gtest/gtest.h>
#include <set>

namespace TalvoKit {
namespace {

TEST(Provider, CatalogHoldsTheEightProvidersInOrder) {
    std::vector<std::string> ids;
    for (const auto& provider : Provider::all())
        ids.push_back(provider.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"anthropic", "openai", "gemini", "meta", "local", "custom",
                                             "claudeCLI", "echo"}));
    for (const auto& provider : Provider::all()) {
        SCOPED_TRACE(provider.id);
        EXPECT_EQ(provider.usesKeychain(), provider.needsKey);
        EXPECT_EQ(provider.defaultBaseURL.empty(), provider.flavor == Provider::Flavor::claudeCLI ||
                                                       provider.flavor == Provider::Flavor::echo);
        if (!provider.defaultBaseURL.empty()) {
            EXPECT_EQ(
                provider.defaultBaseURL.rfind(provider.id == "local" ? "http://127.0.0.1:" : "https://", 0),
                0U);
        }
        EXPECT_EQ(provider.keySource.empty(), !provider.needsKey);
    }
}

TEST(Provider, ByIDIsExactAndFallsBackToClaude) {
    EXPECT_EQ(Provider::byID("gemini"), Provider::gemini());
    EXPECT_EQ(Provider::byID("GEMINI"), Provider::claude());
    EXPECT_EQ(Provider::byID(""), Provider::claude());
    EXPECT_EQ(Provider::byID("claudeCLI").flavor, Provider::Flavor::claudeCLI);
}

TEST(Provider, OnlyCustomAndLocalOfferPresets) {
    EXPECT_EQ(Provider::custom().presets().size(), 6U);
    EXPECT_EQ(Provider::custom().presets().front().baseURL, Provider::custom().defaultBaseURL);
    EXPECT_EQ(Provider::local().presets().size(), 3U);
    EXPECT_EQ(Provider::local().presets().front().baseURL, Provider::local().defaultBaseURL);
    for (const auto& provider : Provider::all())
        if (provider.id != "custom" && provider.id != "local") {
            EXPECT_TRUE(provider.presets().empty()) << provider.id;
        }
}

TEST(Provider, FlavorRawValuesRoundTrip) {
    for (const auto& provider : Provider::all())
        EXPECT_EQ(flavorFromRaw(rawValue(provider.flavor)), provider.flavor);
    EXPECT_FALSE(flavorFromRaw("Anthropic"));
}

} // namespace
} // namespace TalvoKit
