/*
 * Checks how launch arguments become a LaunchRequest, how a request yields at most one review, and
 * how it travels as text between two launches. The first two tests follow the way in: arguments
 * are sorted into links and one review argument, and only reviewRequest() judges whether those are
 * valid. The last two cover the message form, where encode() trims what is too big and decode()
 * refuses what is malformed.
 */
#include <gtest/gtest.h>

#include "app/launch/LaunchRequest.hpp"

namespace veradon {
namespace {

const std::string kUuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";
const std::string kLink = "veradon://incoming-review/" + kUuid;
const std::string kArgument = "--tessalin-incoming-review=" + kUuid;

TEST(LaunchRequestTest, ArgumentsGiveLinksAndTheFirstReviewArgument) {
    // The background option is neither a link nor a review argument, so it leaves no trace. Of the
    // two review arguments the first is kept whole, prefix included, and the https link stays
    // although it names no review.
    const auto request = LaunchRequest::fromArguments(
        {"--tessalin-monitor-background", kArgument, "--tessalin-incoming-review=other", kLink, "https://x.example/"});
    EXPECT_EQ(request.urls, (std::vector<std::string>{kLink, "https://x.example/"}));
    EXPECT_EQ(request.reviewArgument, std::optional<std::string>(kArgument));
    EXPECT_TRUE(request.namesSomething());
    EXPECT_FALSE(LaunchRequest::fromArguments({"--tessalin-monitor-background"}).namesSomething());
}

TEST(LaunchRequestTest, TheFirstReviewLinkWinsThenTheArgument) {
    const std::string other = "0B8B2A2E-3F53-4E0C-9C6A-1D2E3F405162";
    const struct {
        const char* name;
        std::vector<std::string> urls;
        std::optional<std::string> argument;
        std::optional<std::string> expected;
    } cases[] = {
        {"one link", {kLink}, std::nullopt, kUuid},
        {"two links: the first valid one", {"veradon://other/" + kUuid, kLink, "veradon://incoming-review/" + other}, std::nullopt, kUuid},
        {"lower-case link text is read", {"veradon://incoming-review/" + std::string("e621e1f8-c36c-495a-93fc-0c247a3e6e5f")}, std::nullopt, kUuid},
        {"upper-case scheme", {"VERADON://incoming-review/" + kUuid}, std::nullopt, std::nullopt},
        {"upper-case host", {"veradon://INCOMING-REVIEW/" + kUuid}, std::nullopt, std::nullopt},
        {"a query", {kLink + "?x=1"}, std::nullopt, std::nullopt},
        {"a link of another form only", {"https://example.org/"}, std::nullopt, std::nullopt},
        {"the argument when no link names a review", {"https://example.org/"}, "--tessalin-incoming-review=" + other, other},
        {"the link before the argument", {kLink}, "--tessalin-incoming-review=" + other, kUuid},
        {"a malformed argument", {}, "--tessalin-incoming-review=zzz", std::nullopt},
        {"nothing", {}, std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchRequest request;
        request.urls = c.urls;
        request.reviewArgument = c.argument;
        const auto review = request.reviewRequest();
        // Presence must agree before either optional is read: a row expecting nothing fails here
        // if a review turns up, and the reverse.
        ASSERT_EQ(review.has_value(), c.expected.has_value());
        if (review) {
            // text() gives upper case whatever was read, so the lower-case row also compares equal
            // to kUuid.
            EXPECT_EQ(review->id.text(), *c.expected);
        }
    }
}

TEST(LaunchRequestTest, MessagesRoundTripAndTheDecoderIsStrict) {
    LaunchRequest request;
    request.urls = {kLink, "file:///tmp/a b"};
    request.reviewArgument = kArgument;
    request.activationToken = "token-1";
    EXPECT_EQ(LaunchRequest::decode(request.encode()), std::optional<LaunchRequest>(request));
    // An empty request must still encode its list of links, since a message without "urls" is
    // refused below.
    EXPECT_EQ(LaunchRequest::decode(LaunchRequest{}.encode()), std::optional<LaunchRequest>(LaunchRequest{}));

    std::string manyLinks = R"({"urls":[)";
    // The loop includes kMaximumURLs itself, so the list has exactly one link too many. Every link
    // but the first gets a comma before it.
    for (std::size_t i = 0; i <= LaunchRequest::kMaximumURLs; ++i) manyLinks += (i ? ",\"a\"" : "\"a\"");
    manyLinks += "]}";
    const struct {
        const char* name;
        std::string message;
    } refused[] = {
        {"not JSON", "veradon://incoming-review/" + kUuid},
        {"not an object", "[]"},
        {"no links", R"({"reviewArgument":"--tessalin-incoming-review=x"})"},
        {"a link that is no text", R"({"urls":[1]})"},
        {"an argument of another option", R"({"urls":[],"reviewArgument":"--tessalin-monitor-background"})"},
        {"a token that is no text", R"({"urls":[],"activationToken":7})"},
        {"too many links", manyLinks},
        {"too large", R"({"urls":[")" + std::string(LaunchRequest::kMaximumMessageSize, 'a') + "\"]}"},
    };
    // The link in the last row fills the limit alone; the 13 characters of JSON around it take the
    // message over.
    for (const auto& c : refused) EXPECT_FALSE(LaunchRequest::decode(c.message).has_value()) << c.name;
}

TEST(LaunchRequestTest, AnOversizedRequestIsCutToFitTheLimit) {
    LaunchRequest request;
    // 40 links of 4000 characters make 160000 characters before any JSON is added.
    for (int i = 0; i < 40; ++i) request.urls.push_back(std::string(4000, 'a'));
    request.reviewArgument = kArgument;
    const std::string message = request.encode();
    EXPECT_LE(message.size(), LaunchRequest::kMaximumMessageSize);
    const auto decoded = LaunchRequest::decode(message);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(decoded->reviewArgument, request.reviewArgument);
    // Links are what gives way: some are left out, while the review argument survives unchanged
    // and the message still decodes.
    EXPECT_LT(decoded->urls.size(), request.urls.size());
}

} // namespace
} // namespace veradon
