#include "TalvoKit/Translate/Engines/SecretMasking.h"

#include <gtest/gtest.h>

using namespace TalvoKit;

namespace {

TEST(SecretMasking, MasksLongSecretsAndCutsDetailsByCharacters) {
    EXPECT_EQ(SecretMasking::masked("key sk-12345678 and sk-12345678.", "sk-12345678"), "key *** and ***.");
    EXPECT_EQ(SecretMasking::masked("a key", "k"), "a key");
    EXPECT_EQ(SecretMasking::detail("ñandú\xff", 5, ""), "ñandú");
    EXPECT_EQ(SecretMasking::detail("ab\xff", 3, ""), "ab\xEF\xBF\xBD");
}

} // namespace
