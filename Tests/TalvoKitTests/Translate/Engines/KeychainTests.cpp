/*
 * Checks storing, replacing, reading and removing API keys in the Secret Service. The tests go
 * through Keychain and, where its own answer could hide something, ask libsecret directly: to
 * count the items behind an account or to plant bytes that are not text. Each test works on
 * freshly named accounts, which are removed when it ends.
 */
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/Engines/Keychain.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <libsecret/secret.h>

namespace TalvoKit {
namespace {

/// These tests write to the real Secret Service, so they only run inside the private session
/// with a throwaway keyring that scripts/test starts; anywhere else they would touch the
/// developer's own keyring.
class KeychainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Only the variable's presence counts; its value is not read.
        if (std::getenv("DORAVIVA_IN_TEST_SESSION") == nullptr) // NOLINT(concurrency-mt-unsafe)
            GTEST_SKIP() << "run through scripts/test, which provides a throwaway keyring";
    }
    void TearDown() override {
        Keychain::remove(account);
        Keychain::remove(other);
    }

    /// How many items the store holds for an account, counted around our own code.
    static int itemsFor(const std::string& name) {
        GHashTable* attributes = g_hash_table_new(g_str_hash, g_str_equal);
        g_hash_table_insert(attributes, const_cast<char*>("service"),
                            const_cast<char*>("com.doraviva.apikey"));
        g_hash_table_insert(attributes, const_cast<char*>("account"), const_cast<char*>(name.c_str()));
        // SECRET_SEARCH_ALL matters here: without it the search stops at one match, and a
        // duplicate would go unnoticed.
        GList* items =
            secret_service_search_sync(nullptr, nullptr, attributes,
                                       static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL), nullptr, nullptr);
        const int count = static_cast<int>(g_list_length(items));
        g_list_free_full(items, g_object_unref);
        g_hash_table_unref(attributes);
        return count;
    }

    // New names for every test, so items left by an earlier run cannot change the counts.
    const std::string account = "test-" + Files::newUUID();
    const std::string other = "test-" + Files::newUUID();
};

TEST_F(KeychainTest, ReplacingAKeyLeavesOneItemWithTheNewValue) {
    EXPECT_EQ(Keychain::get(account), "");
    Keychain::set("sk-first", account);
    Keychain::set("sk-second", account);
    EXPECT_EQ(Keychain::get(account), "sk-second");
    // Reading the key back could succeed with a stale duplicate still in the store; the count
    // rules that out.
    EXPECT_EQ(itemsFor(account), 1);
}

TEST_F(KeychainTest, AnEmptyKeyRemovesTheItem) {
    Keychain::set("sk-first", account);
    Keychain::set("", account);
    EXPECT_EQ(Keychain::get(account), "");
    EXPECT_EQ(itemsFor(account), 0);
    Keychain::set("sk-again", account);
    Keychain::remove(account);
    EXPECT_EQ(itemsFor(account), 0);
    // Removing an account that has no item must be harmless.
    Keychain::remove(account);
}

TEST_F(KeychainTest, AccountsAreSeparateAndTextSurvivesIntact) {
    Keychain::set("clave-ñandú-🔑", account);
    Keychain::set("other key", other);
    EXPECT_EQ(Keychain::get(account), "clave-ñandú-🔑");
    EXPECT_EQ(Keychain::get(other), "other key");
}

TEST_F(KeychainTest, BytesThatAreNotUTF8ReadAsNoKey) {
    // The attributes are the ones itemsFor() searches by, so the planted item matches the same
    // search.
    static const SecretSchema schema = {"com.doraviva.apikey",
                                        SECRET_SCHEMA_NONE,
                                        {{"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, {}}},
                                        0,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr,
                                        nullptr};
    // The bytes FF and FE never occur in UTF-8. The length is given explicitly because this is raw
    // data.
    SecretValue* raw = secret_value_new("\xFF\xFE", 2, "text/plain");
    ASSERT_TRUE(secret_password_store_binary_sync(&schema, SECRET_COLLECTION_DEFAULT, "raw", raw, nullptr,
                                                  nullptr, "service", "com.doraviva.apikey", "account",
                                                  account.c_str(), nullptr));
    secret_value_unref(raw);
    // Shows that the item exists, so the empty result below comes from its bytes and not from a
    // missing entry.
    EXPECT_EQ(itemsFor(account), 1);
    EXPECT_EQ(Keychain::get(account), "");
}

} // namespace
} // namespace TalvoKit
