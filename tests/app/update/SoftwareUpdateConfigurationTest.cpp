#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/update/HttpsURL.hpp"
#include "app/update/SoftwareUpdateConfiguration.hpp"
#include "platform/crypto/Base64.hpp"
#include "support/Ed25519KeyPair.hpp"

namespace veradon {
namespace {

const std::string kGoodFeed = "https://updates.example.test/veradon/feed.json";
// 32 bytes in standard base64.
const std::string kGoodKey = base64::encode(std::vector<std::uint8_t>(32, 0xFB));

Json info(const Json& feed, const Json& key) {
    Json object = Json::object();
    if (!feed.is_null()) object[std::string(SoftwareUpdateConfiguration::feedURLKey)] = feed;
    if (!key.is_null()) object[std::string(SoftwareUpdateConfiguration::publicKeyKey)] = key;
    return object;
}

TEST(SoftwareUpdateConfiguration, AcceptsAnHttpsFeedWithHostAndAStrict32ByteKey) {
    for (const std::string& feed : {kGoodFeed, std::string("https://updates.example.test:8443/feed.json?channel=stable"),
                                    std::string("https://[::1]:9000/feed.json"), std::string("https://example.test")}) {
        const SoftwareUpdateConfiguration configuration(info(feed, kGoodKey));
        EXPECT_EQ(configuration.feedURL.text(), feed);
        EXPECT_EQ(configuration.publicKey, kGoodKey);
    }
    const test::Ed25519KeyPair pair;
    EXPECT_NO_THROW(SoftwareUpdateConfiguration(info(kGoodFeed, pair.publicKeyBase64())));
}

TEST(SoftwareUpdateConfiguration, RefusesEveryBrokenRuleWithTheOneMessage) {
    const std::string key31 = base64::encode(std::vector<std::uint8_t>(31, 7));
    const std::string key33 = base64::encode(std::vector<std::uint8_t>(33, 7));
    std::string urlSafe = kGoodKey; // the same bytes in the URL-safe alphabet
    std::replace(urlSafe.begin(), urlSafe.end(), '+', '-');
    std::replace(urlSafe.begin(), urlSafe.end(), '/', '_');
    ASSERT_NE(urlSafe, kGoodKey);
    const struct {
        const char* name;
        Json info;
    } cases[] = {
        {"empty dictionary", Json::object()},
        {"not a dictionary", Json::array({kGoodFeed, kGoodKey})},
        {"no feed", info(nullptr, kGoodKey)},
        {"feed not text", info(42, kGoodKey)},
        {"http", info("http://updates.example.test/feed.json", kGoodKey)},
        {"HTTPS in capitals", info("HTTPS://updates.example.test/feed.json", kGoodKey)},
        {"Https mixed case", info("Https://updates.example.test/feed.json", kGoodKey)},
        {"no host", info("https:///feed.json", kGoodKey)},
        {"no authority", info("https:feed.json", kGoodKey)},
        {"user name", info("https://user@updates.example.test/feed.json", kGoodKey)},
        {"user and password", info("https://user:secret@updates.example.test/feed.json", kGoodKey)},
        {"empty user information", info("https://@updates.example.test/feed.json", kGoodKey)},
        {"space in address", info("https://updates.example.test/my feed.json", kGoodKey)},
        {"bad port", info("https://updates.example.test:99999/feed.json", kGoodKey)},
        {"empty port", info("https://updates.example.test:/feed.json", kGoodKey)},
        {"not a URL", info("updates.example.test", kGoodKey)},
        {"no key", info(kGoodFeed, nullptr)},
        {"key not text", info(kGoodFeed, Json::array({1, 2}))},
        {"key of 31 bytes", info(kGoodFeed, key31)},
        {"key of 33 bytes", info(kGoodFeed, key33)},
        {"key not base64", info(kGoodFeed, "not base64 at all, not even close!!!!!!!!!!!")},
        {"key with a line break", info(kGoodFeed, kGoodKey.substr(0, 20) + "\n" + kGoodKey.substr(20))},
        {"key with a space", info(kGoodFeed, " " + kGoodKey)},
        {"key without padding", info(kGoodFeed, kGoodKey.substr(0, 43))},
        {"key in the URL-safe alphabet", info(kGoodFeed, urlSafe)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            SoftwareUpdateConfiguration configuration(c.info);
            ADD_FAILURE() << "accepted";
        } catch (const SoftwareUpdateConfiguration::ConfigurationError& error) {
            EXPECT_STREQ(error.what(), "Updates are unavailable in this build. Contact the developer.");
        }
    }
}

TEST(HttpsURL, KeepsTheRawTextAndItsHost) {
    const auto url = HttpsURL::parse("https://Updates.Example.test:443/Path/Feed.json#x");
    ASSERT_TRUE(url);
    EXPECT_EQ(url->text(), "https://Updates.Example.test:443/Path/Feed.json#x");
    EXPECT_EQ(url->host(), "Updates.Example.test");
    EXPECT_FALSE(HttpsURL::parse("https://host/\x01"));
    EXPECT_FALSE(HttpsURL::parse("https://h\xC3\xA9st/feed"));
    EXPECT_FALSE(HttpsURL::parse("https://[::1/feed"));
}

} // namespace
} // namespace veradon
