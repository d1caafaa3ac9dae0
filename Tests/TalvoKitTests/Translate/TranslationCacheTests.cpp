/*
 * Pins down the translation cache: how keys are formed, which files count as valid, when changes
 * reach the disk and what happens when reading or writing fails. Entries live in memory after put
 * and reach the JSON file on flush, or on flushIfDue when a write is due; tests then read the file
 * directly or open a second cache on it. Keys include the namespace, so several engines can share
 * one file.
 */
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/TranslationCache.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <thread>

namespace TalvoKit {
namespace {
namespace fs = std::filesystem;

// Gives each test a folder with a unique name, so tests running side by side cannot meet. The
// cache file itself is not created, so a test starts as a first run unless it writes one.
class TranslationCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        folder = Files::temporaryDirectory() / ("cache-test-" + Files::newUUID());
        fs::create_directories(folder);
        file = folder / "video.json";
    }
    void TearDown() override { fs::remove_all(folder); }
    nlohmann::json onDisk() const { return nlohmann::json::parse(Files::readAll(file)); }
    fs::path folder;
    fs::path file;
};

TEST(TranslationCacheKey, IsPinnedForever) {
    // Computed outside this program (FNV-1a 64 over namespace, 0xFF, text, read as signed); the
    // files of earlier runs depend on it.
    EXPECT_EQ(TranslationCache::key("Prueba (sin traducir)|rioplatense", "¿Dónde está ⟪0⟫Juan?"),
              "20--2267847809113520412");
    // A key is the text's length, a dash and the signed hash, so a negative hash shows two dashes.
    // The length leaves out the namespace: the key above starts with 20 for the 20 characters of
    // its text.
    EXPECT_EQ(TranslationCache::key("", ""), "0--5808391946409677970");
}

TEST(TranslationCacheKey, SeparatesNamespacesTextsAndTheirBoundary) {
    EXPECT_NE(TranslationCache::key("a|neutro", "hola"), TranslationCache::key("b|neutro", "hola"));
    EXPECT_NE(TranslationCache::key("ns", "⟪1⟫hola"), TranslationCache::key("ns", "⟪2⟫hola"));
    // Both pairs join to abc. The separator byte keeps the hashed bytes apart, and the lengths, 1
    // and 2, differ too.
    EXPECT_NE(TranslationCache::key("ab", "c"), TranslationCache::key("a", "bc"));
    // Length counts characters as a reader sees them: the e and its combining accent are two code
    // points but one character, giving 5 and not 6.
    EXPECT_TRUE(TranslationCache::key("ns", "e\u0301xito").starts_with("5-"));
}

TEST(TranslationCacheEntries, ReadsAnObjectOfStringsAndNothingElse) {
    using Entries = std::unordered_map<std::string, std::string>;
    EXPECT_EQ(TranslationCache::entriesFrom(R"({"1-2":"Hola","3-4":""})"),
              (Entries{{"1-2", "Hola"}, {"3-4", ""}}));
    EXPECT_EQ(TranslationCache::entriesFrom(" {} "), Entries{}) << "an empty cache is still a cache";
    // Anything but one complete object of valid UTF-8 strings yields nullopt, which differs from
    // an empty map: the first means damage, the second a cache with no entries. One bad value or
    // trailing text rejects the whole file.
    for (const std::string bytes : {"", "{not json", "[\"a\"]", "\"a\"", "{\"k\": 3}", "{\"k\": null}",
                                    "{\"k\": \"\xFF\"}", "{\"k\": \"v\"} trailing"})
        EXPECT_EQ(TranslationCache::entriesFrom(bytes), std::nullopt) << bytes;
}

TEST_F(TranslationCacheTest, MissingFileStartsEmptyAndFlushWritesIt) {
    TranslationCache cache(file, "ns");
    EXPECT_EQ(cache.get("Hello"), std::nullopt);
    cache.put("Hello", "Hola");
    EXPECT_EQ(cache.get("Hello"), "Hola");
    cache.flush();
    const auto json = onDisk();
    ASSERT_EQ(json.size(), 1U);
    EXPECT_EQ(json.at(TranslationCache::key("ns", "Hello")), "Hola");
    EXPECT_EQ(TranslationCache(file, "ns").get("Hello"), "Hola") << "a later run reads it back";
}

TEST_F(TranslationCacheTest, ASmallCacheIsWrittenAtOnceALargeOneNotAfterEveryAnswer) {
    TranslationCache small(file, "ns");
    small.put("Hello", "Hola");
    small.flushIfDue();
    EXPECT_EQ(onDisk().size(), 1U) << "a cheap write is never put off";

    // Long enough that one rewrite takes well over the few milliseconds a write may cost.
    TranslationCache large(folder / "long.json", "ns");
    for (int i = 0; i < 300000; ++i)
        large.put("Line " + std::to_string(i) + " of a very long film, with some words.", "Línea traducida");
    large.flush();
    // The flush just before was long, so flushIfDue puts this entry off. It stays in memory until
    // the plain flush, which does not wait.
    large.put("One more", "Una más");
    large.flushIfDue();
    const auto afterSkip = nlohmann::json::parse(Files::readAll(folder / "long.json"));
    EXPECT_FALSE(afterSkip.contains(TranslationCache::key("ns", "One more")))
        << "rewritten right after a write";
    large.flush();
    EXPECT_EQ(TranslationCache(folder / "long.json", "ns").get("One more"), "Una más")
        << "the next flush writes it";
}

TEST_F(TranslationCacheTest, DamagedFilesAreSetAsideWithAWarningAndReplaced) {
    // The += operator extends the file name to video.json.damaged, where / would have added a
    // folder level.
    fs::path damaged = file;
    damaged += ".damaged";
    for (const std::string bytes :
         {"", "{\"k\": \"trunc", "{not json", "[\"a\", \"b\"]", "{\"k\": 3}", "{\"k\": \"\xFF\"}"}) {
        // Each round overwrites the file, and the copy set aside must then hold this round's
        // bytes, so an earlier damaged copy has to be replaced.
        Files::write(file, bytes);
        TranslationCache cache(file, "ns");
        EXPECT_EQ(cache.get("k"), std::nullopt) << bytes;
        ASSERT_TRUE(cache.warning()) << "never lost without a word: " << bytes;
        EXPECT_EQ(*cache.warning(),
                  "La caché de traducciones de este archivo estaba dañada; quedó aparte como «" +
                      damaged.filename().string() + "» y se empieza de cero.");
        EXPECT_EQ(Files::readAll(damaged), bytes) << "kept as it was";
        cache.put("Yes", "Sí");
        cache.flush();
        // One entry means that nothing was salvaged from the damaged content, not even from the
        // object cut off halfway.
        EXPECT_EQ(onDisk().size(), 1U) << bytes;
    }
    TranslationCache sound(file, "ns");
    EXPECT_FALSE(sound.warning()) << "a sound file says nothing";
    fs::remove(file);
    EXPECT_FALSE(TranslationCache(file, "ns").warning()) << "nor does a first run";
}

TEST_F(TranslationCacheTest, TheFileIsTheOwnersAlone) {
    TranslationCache cache(file, "ns");
    cache.put("Hello", "Hola");
    cache.flush();
    // The mask leaves only the read, write and execute bits of owner, group and others to compare.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(TranslationCacheTest, FlushWithoutChangesLeavesTheFileAlone) {
    Files::write(file, "{\"x\": \"y\"}");
    const auto before = fs::last_write_time(file);
    TranslationCache cache(file, "ns");
    // With no put since opening there is nothing to save. The time stamp is checked as well,
    // because rewriting equal bytes would pass the content check.
    cache.flush();
    EXPECT_EQ(Files::readAll(file), "{\"x\": \"y\"}");
    EXPECT_EQ(fs::last_write_time(file), before);
}

TEST_F(TranslationCacheTest, NamespacesShareAFileWithoutMixing) {
    TranslationCache first(file, "motor A|neutro");
    first.put("Hello", "Hola");
    first.flush();
    // This cache reads the file after the first one has flushed. Its own flush rewrites the whole
    // file, so it must carry along the entries of namespaces it does not use.
    TranslationCache second(file, "motor B|espana");
    EXPECT_EQ(second.get("Hello"), std::nullopt);
    second.put("Hello", "Buenas");
    second.flush();
    EXPECT_EQ(TranslationCache(file, "motor A|neutro").get("Hello"), "Hola")
        << "other namespace kept untouched";
    EXPECT_EQ(TranslationCache(file, "motor B|espana").get("Hello"), "Buenas");
}

TEST_F(TranslationCacheTest, WriteFailureIsSwallowedAndRetriedAfterTheNextPut) {
    // The parent folder does not exist, which makes the first flush fail.
    const fs::path blocked = folder / "missing-folder" / "cache.json";
    TranslationCache cache(blocked, "ns");
    cache.put("a", "b");
    EXPECT_NO_THROW(cache.flush());
    fs::create_directories(blocked.parent_path());
    cache.flush();
    EXPECT_FALSE(fs::exists(blocked)) << "nothing changed since the failed flush";
    cache.put("c", "d");
    cache.flush();
    // Two entries: the failed flush dropped only the pending write and kept a in memory, so the
    // write caused by c brings both.
    EXPECT_EQ(nlohmann::json::parse(Files::readAll(blocked)).size(), 2U);
}

TEST_F(TranslationCacheTest, ConcurrentPutsAllReachTheFile) {
    TranslationCache cache(file, "ns");
    {
        // The inner block matters: a jthread joins when destroyed, so all eight writers have
        // finished before the last flush.
        std::vector<std::jthread> writers;
        for (int t = 0; t < 8; ++t)
            writers.emplace_back([&cache, t] {
                for (int i = 0; i < 200; ++i) {
                    const std::string text = std::to_string(t) + ":" + std::to_string(i);
                    cache.put(text, "es " + text);
                    (void)cache.get(text);
                    // Flushes at 0, 50, 100 and 150 in each thread, so writes to disk overlap with
                    // puts from the others.
                    if (i % 50 == 0)
                        cache.flush();
                }
            });
    }
    cache.flush();
    // Eight threads times 200 distinct texts; a smaller number would mean a lost put.
    EXPECT_EQ(onDisk().size(), 1600U);
    EXPECT_EQ(TranslationCache(file, "ns").get("7:199"), "es 7:199");
}

TEST_F(TranslationCacheTest, ClearAllDeletesOnlyJsonFiles) {
    for (const char* name : {"a.json", "b.JSON", "c.txt"})
        Files::write(folder / name, "{}");
    fs::create_directories(folder / "sub");
    Files::write(folder / "sub" / "d.json", "{}");
    TranslationCache::clearAll(folder);
    // The extension is compared with its letter case, and subfolders are not entered, so b.JSON
    // and sub/d.json both stay. A folder that does not exist counts as already clear.
    EXPECT_FALSE(fs::exists(folder / "a.json"));
    EXPECT_TRUE(fs::exists(folder / "b.JSON"));
    EXPECT_TRUE(fs::exists(folder / "c.txt"));
    EXPECT_TRUE(fs::exists(folder / "sub" / "d.json"));
    EXPECT_NO_THROW(TranslationCache::clearAll(folder / "does-not-exist"));
}

} // namespace
} // namespace TalvoKit
