#include "TalvoKit/Translate/Engines/EngineAddress.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace TalvoKit;

namespace {

TEST(EngineAddress, TrimsOnlySpacesAndSlashesFromBaseAddresses) {
    EXPECT_EQ(EngineAddress::trimmedBaseURL(" http://h/v1// "), "http://h/v1");
    EXPECT_EQ(EngineAddress::trimmedBaseURL("http://h/v1\t"), "http://h/v1\t");
    EXPECT_EQ(EngineAddress::trimmedBaseURL(" // "), "");
}

TEST(EngineAddress, AcceptsOnlyAbsoluteWebAddressesWithAHost) {
    for (const char* valid :
         {"http://127.0.0.1:11434/v1/models", "https://api.example.com/v1/messages", "HTTPS://Example.com",
          "http://[::1]:8080/v1", "http://host/x?y=1#z@a", "https://h/v1beta/models/a%2Fb:generateContent"})
        EXPECT_TRUE(EngineAddress::isValidURL(valid)) << valid;
    for (const char* invalid : {"", "/chat/completions", "localhost:11434/v1", "ftp://h/x", "http://",
                                "http:///v1", "http://h:80x/v1", "http://h o/v1", "http://h/v1\n",
                                "http://h/ñ", "http://[::1/v1", "http://h/v1\"", "file:///etc/passwd",
                                "http://user@host/x", "https://sk-ant-0123456789@api.example.com/v1"})
        EXPECT_FALSE(EngineAddress::isValidURL(invalid)) << invalid;
}

TEST(EngineAddress, TellsAnAddressWhoseTrafficStaysPrivate) {
    for (const char* private_ :
         {"https://gateway.example.com/v1", "HTTPS://h", "http://127.0.0.1:8080/v1", "http://localhost/v1",
          "http://LOCALHOST:1", "http://[::1]:80/v1", "http://127.9.9.9"})
        EXPECT_TRUE(EngineAddress::isPrivateTransport(private_)) << private_;
    for (const char* open : {"http://gateway.example.com/v1", "http://localhost.example.com/v1",
                             "http://128.0.0.1/v1", "http://10.0.0.2/v1", "ftp://h/x", ""})
        EXPECT_FALSE(EngineAddress::isPrivateTransport(open)) << open;
}

TEST(EngineAddress, TellsAndLeavesOutAUserOrPasswordBeforeTheHost) {
    struct Case {
        std::string address;
        std::string without;
    };
    const std::vector<Case> withKey = {
        {"https://user:sk-secret@h/v1", "https://h/v1"},
        {"http://sk-secret@127.0.0.1:8080", "http://127.0.0.1:8080"},
        {"https://me:p@ss@h", "https://h"}, // a password may hold an "@"; the host never does
        {"me:sk@h/v1", "h/v1"},
    };
    for (const auto& c : withKey) {
        EXPECT_TRUE(EngineAddress::hasUserInfo(c.address)) << c.address;
        EXPECT_EQ(EngineAddress::withoutUserInfo(c.address), c.without);
    }
    for (const std::string plain : {"http://h/v1?mail=a@b", "http://h/a@b", "https://h:8080/v1"}) {
        EXPECT_FALSE(EngineAddress::hasUserInfo(plain)) << plain;
        EXPECT_EQ(EngineAddress::withoutUserInfo(plain), plain);
    }
}

TEST(EngineAddress, EncodesEverythingButUnreservedCharactersInAPathSegment) {
    EXPECT_EQ(EngineAddress::pathSegment("gemini-2.5_pro~1"), "gemini-2.5_pro~1");
    EXPECT_EQ(EngineAddress::pathSegment("a/b?c#d e:ñ"), "a%2Fb%3Fc%23d%20e%3A%C3%B1");
}

} // namespace
