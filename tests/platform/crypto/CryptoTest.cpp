/*
 * Checks hashing, Base64 and UUID helpers against fixed strings and by round trips: a value is
 * produced, turned back and compared with where it started. Input that must be refused is listed
 * beside the good forms, and refusal shows as an empty result that tests false. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/base/Uuid.hpp"
#include "platform/crypto/Base64.hpp"
#include "platform/crypto/Sha256.hpp"

using namespace veradon;

TEST(Sha256, KnownDigests) {
    EXPECT_EQ(Sha256::hexDigest(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(Sha256::hexDigest("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    // Feeding "a" and then "bc" must give the digest of "abc", so chunk boundaries cannot
    // influence the result.
    Sha256 incremental;
    incremental.update("a");
    incremental.update("bc");
    EXPECT_EQ(Sha256::hex(incremental.finish()), Sha256::hexDigest("abc"));
}

TEST(Base64, EncodesWithoutLineBreaks) {
    const std::string long_(200, 'x');
    EXPECT_EQ(base64::encode(long_).find('\n'), std::string::npos);
    EXPECT_EQ(base64::encode(std::string_view("")), "");
    EXPECT_EQ(base64::encode(std::string_view("f")), "Zg==");
    EXPECT_EQ(base64::encode(std::string_view("fo")), "Zm8=");
    EXPECT_EQ(base64::encode(std::string_view("foo")), "Zm9v");
}

TEST(Base64, DecodesStrictly) {
    for (const char* good : {"", "Zg==", "Zm8=", "Zm9v"}) {
        const auto bytes = base64::decode(good);
        ASSERT_TRUE(bytes) << good;
        EXPECT_EQ(base64::encode(*bytes), good);
    }
    // "Zh==" carries the byte of "Zg==" but sets bits that the padding discards: g is 100000, h is
    // 100001. Accepting both would give one byte two spellings.
    for (const char* bad : {"Zg=", "Z g==", "Zg==\n", "Zh==", "Z===", "=Zg=", "Zm9v!A=="}) {
        EXPECT_FALSE(base64::decode(bad)) << bad;
    }
}

TEST(Uuid, RandomIsVersion4UpperCaseAndParsesBack) {
    const Uuid a = Uuid::random();
    const std::string text = a.text();
    ASSERT_EQ(text.size(), 36u);
    EXPECT_EQ(text[14], '4');
    // Index 19 opens the fourth group. Its top two bits are fixed to 10, leaving 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    for (char c : text) EXPECT_FALSE(c >= 'a' && c <= 'z');
    EXPECT_EQ(Uuid::parse(text), a);
    std::string lower = text;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_EQ(Uuid::parse(lower), a);
    EXPECT_NE(Uuid::random(), a);
    for (const char* bad : {"", "E621E1F8C36C495A93FC0C247A3E6E5F", "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",
                            "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0"}) {
        EXPECT_FALSE(Uuid::parse(bad)) << bad;
    }
}
