#include <gtest/gtest.h>

#include <unistd.h>

#include <unordered_set>

#include "core/incoming/IncomingReviewRequest.hpp"
#include "core/incoming/MonitorCommand.hpp"
#include "core/settings/MonitorConfiguration.hpp"
#include "core/incoming/MonitorStatus.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "support/ChildProcess.hpp"

using namespace veradon;

namespace {

constexpr const char* kUuid = "E621E1F8-C36C-495A-93FC-0C247A3E6E5F";

std::vector<std::string> keysOf(const Json& object) {
    std::vector<std::string> keys;
    for (const auto& item : object.items()) keys.push_back(item.key());
    return keys;
}

} // namespace

TEST(IncomingReviewRequest, ParsesOnlyExactReviewLinks) {
    const std::string lower = "e621e1f8-c36c-495a-93fc-0c247a3e6e5f";
    const struct {
        std::string url;
        bool parses;
    } cases[] = {
        {std::string("veradon://incoming-review/") + kUuid, true},
        {"veradon://incoming-review/" + lower, true},                      // UUID text in either case
        {"veradon://incoming-review/E621E1F8-C36C-495A-93FC-0C247A3E6E5%46", true}, // escapes are decoded
        {std::string("Veradon://incoming-review/") + kUuid, false},        // scheme compared exactly
        {std::string("other://incoming-review/") + kUuid, false},
        {std::string("veradon://incoming-reviews/") + kUuid, false},
        {std::string("veradon://Incoming-Review/") + kUuid, false},
        {std::string("veradon:incoming-review/") + kUuid, false},          // no host
        {std::string("veradon:///") + kUuid, false},
        {std::string("veradon://incoming-review/") + kUuid + "?x=1", false},
        {std::string("veradon://incoming-review/") + kUuid + "?", false},
        {std::string("veradon://incoming-review/") + kUuid + "#top", false},
        {std::string("veradon://incoming-review:8080/") + kUuid, false},
        {std::string("veradon://user@incoming-review/") + kUuid, false},
        {std::string("veradon://user:secret@incoming-review/") + kUuid, false},
        {std::string("veradon://incoming-review/") + kUuid + "/more", false},
        {std::string("veradon://incoming-review/extra/") + kUuid, false},
        {std::string("veradon://incoming-review/") + kUuid + "/", false},
        {"veradon://incoming-review", false},
        {"veradon://incoming-review/", false},
        {"veradon://incoming-review/not-a-uuid", false},
        {"veradon://incoming-review/E621E1F8C36C495A93FC0C247A3E6E5F", false},
        {"", false},
    };
    for (const auto& c : cases) {
        const auto request = IncomingReviewRequest::fromURL(c.url);
        EXPECT_EQ(request.has_value(), c.parses) << c.url;
        if (request) {
            EXPECT_EQ(request->id.text(), kUuid) << c.url;
        }
    }
}

TEST(IncomingReviewRequest, LinkIsUpperCaseAndParsesBack) {
    const IncomingReviewRequest request(*Uuid::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f"));
    EXPECT_EQ(request.url(), std::string("veradon://incoming-review/") + kUuid);
    EXPECT_EQ(IncomingReviewRequest::fromURL(request.url()), request);
}

TEST(IncomingReviewRequest, EqualityHashingAndJSONGoByID) {
    const IncomingReviewRequest a(*Uuid::parse(kUuid));
    const IncomingReviewRequest b(*Uuid::parse(kUuid));
    EXPECT_EQ(a, b);
    EXPECT_EQ(std::hash<IncomingReviewRequest>{}(a), std::hash<IncomingReviewRequest>{}(b));
    EXPECT_EQ((std::unordered_set<IncomingReviewRequest>{a, b, IncomingReviewRequest()}).size(), 2u);

    EXPECT_EQ(json::dump(Json(a)), std::string("{\"id\":\"") + kUuid + "\"}");
    EXPECT_EQ(json::parse(R"({"id":"e621e1f8-c36c-495a-93fc-0c247a3e6e5f"})").get<IncomingReviewRequest>(), a);
    for (const char* bad : {R"({})", R"({"id":"nope"})", R"({"id":5})"}) {
        EXPECT_THROW(json::parse(bad).get<IncomingReviewRequest>(), json::JsonError) << bad;
    }
}

TEST(MonitorStatus, JSONLeavesOutAnAbsentReasonAndNeedsEveryOtherKey) {
    MonitorStatus status;
    status.state = MonitorStatus::State::preparingIndex;
    status.processID = 4242;
    status.availableRoots = 3;
    status.unavailableRoots = 1;
    status.pendingCount = 7;
    status.preparationCount = 5000000000; // beyond 32 bits
    status.notificationAuthorization = "denied";
    status.updatedAt = Date(700000000.5);

    const Json encoded = Json(status);
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"availableRoots", "notificationAuthorization", "pendingCount",
                                                          "preparationCount", "processID", "state",
                                                          "unavailableRoots", "updatedAt"}));
    EXPECT_EQ(encoded["state"], "preparingIndex");
    EXPECT_EQ(encoded["updatedAt"], 700000000.5); // seconds since 2001
    EXPECT_EQ(encoded.get<MonitorStatus>(), status);

    status.reason = "Waiting for the power adapter";
    EXPECT_EQ(Json(status).get<MonitorStatus>(), status);

    // Every key but "reason" is required; types and texts are strict.
    for (const auto& key : keysOf(encoded)) {
        Json without = encoded;
        without.erase(key);
        EXPECT_THROW(without.get<MonitorStatus>(), json::JsonError) << key;
    }
    const std::pair<const char*, Json> wrong[] = {
        {"state", "sleeping"}, {"state", "Watching"}, {"processID", 12.5}, {"processID", 4294967296LL},
        {"pendingCount", "7"}, {"updatedAt", "2024-01-01T00:00:00Z"},
    };
    for (const auto& [key, value] : wrong) {
        Json changed = encoded;
        changed[key] = value;
        EXPECT_THROW(changed.get<MonitorStatus>(), json::JsonError) << key << " " << value.dump();
    }
}

TEST(MonitorStatus, StateRawTextsAndTitles) {
    const std::pair<MonitorStatus::State, const char*> titles[] = {
        {MonitorStatus::State::stopped, "Stopped"},       {MonitorStatus::State::watching, "Watching folders"},
        {MonitorStatus::State::processing, "Checking new videos"},
        {MonitorStatus::State::preparingIndex, "Preparing the library index."},
        {MonitorStatus::State::paused, "Paused"},         {MonitorStatus::State::waiting, "Waiting"},
        {MonitorStatus::State::unavailable, "Unavailable"},
    };
    for (const auto& [state, text] : titles) {
        EXPECT_EQ(parse<MonitorStatus::State>(rawValue(state)), state);
        EXPECT_EQ(title(state), text);
    }
    EXPECT_FALSE(parse<MonitorStatus::State>("Stopped"));
}

TEST(MonitorStatus, OnlyARunningPositiveProcessIsAlive) {
    MonitorStatus status;
    status.processID = static_cast<std::int32_t>(::getpid());
    EXPECT_TRUE(status.isProcessAlive());
    for (const std::int32_t id : {0, -1}) {
        status.processID = id;
        EXPECT_FALSE(status.isProcessAlive()) << id;
    }
    test::ChildProcess child("/bin/true", {});
    status.processID = static_cast<std::int32_t>(child.pid());
    child.wait();
    EXPECT_FALSE(status.isProcessAlive());
}

TEST(MonitorCommand, JSONHasTargetOnlyWhenAimed) {
    MonitorCommand reload;
    reload.action = MonitorCommand::Action::reload;
    const Json encoded = Json(reload);
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"action", "createdAt", "id"}));
    EXPECT_EQ(encoded["action"], "reload");
    EXPECT_EQ(encoded["id"], reload.id.text());
    EXPECT_EQ(encoded.get<MonitorCommand>(), reload);

    MonitorCommand stop;
    stop.action = MonitorCommand::Action::stopForUpdate;
    stop.targetProcessID = 812;
    EXPECT_EQ(keysOf(Json(stop)), (std::vector<std::string>{"action", "createdAt", "id", "targetProcessID"}));
    stop.acknowledgedAt = Date(1.5);
    EXPECT_EQ(Json(stop).get<MonitorCommand>(), stop);

    EXPECT_EQ(parse<MonitorCommand::Action>("requestNotificationAuthorization"),
              MonitorCommand::Action::requestNotificationAuthorization);
    EXPECT_FALSE(parse<MonitorCommand::Action>("stop"));

    for (const char* key : {"id", "action", "createdAt"}) {
        Json without = encoded;
        without.erase(key);
        EXPECT_THROW(without.get<MonitorCommand>(), json::JsonError) << key;
    }
    const std::pair<const char*, Json> wrong[] = {
        {"action", "quit"}, {"id", "123"}, {"targetProcessID", 1.5}, {"targetProcessID", -3000000000LL},
    };
    for (const auto& [key, value] : wrong) {
        Json changed = encoded;
        changed[key] = value;
        EXPECT_THROW(changed.get<MonitorCommand>(), json::JsonError) << key;
    }
}

TEST(MonitorConfiguration, BuiltFromSettingsAndStrictInJSON) {
    AppSettingsSnapshot settings;
    settings.incomingMonitorEnabled = true;
    settings.incomingMonitorNotify = false;
    settings.scanHiddenFiles = true;
    settings.scanInsideMediaBundles = false;
    const MonitorConfiguration configuration(settings);
    EXPECT_EQ(configuration.monitoring, settings.incomingMonitorSettings());
    EXPECT_TRUE(configuration.scanHiddenFiles);
    EXPECT_FALSE(configuration.scanInsideMediaBundles);

    const Json encoded = Json(configuration);
    EXPECT_EQ(keysOf(encoded), (std::vector<std::string>{"monitoring", "scanHiddenFiles", "scanInsideMediaBundles"}));
    EXPECT_EQ(encoded.get<MonitorConfiguration>(), configuration);
    for (const char* key : {"monitoring", "scanHiddenFiles", "scanInsideMediaBundles"}) {
        Json without = encoded;
        without.erase(key);
        EXPECT_THROW(without.get<MonitorConfiguration>(), json::JsonError) << key;
    }
    Json wrongType = encoded;
    wrongType["scanHiddenFiles"] = 1;
    EXPECT_THROW(wrongType.get<MonitorConfiguration>(), json::JsonError);
}
