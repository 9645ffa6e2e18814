#include <gtest/gtest.h>

#include "support/ModelFixtures.hpp"
#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingMonitorSettings.hpp"
#include "core/incoming/IncomingProcessingState.hpp"
#include "core/incoming/IncomingQueueItem.hpp"
#include "core/model/library/LibraryRoot.hpp"

using namespace veradon;

namespace {

IncomingDuplicateEvent event(std::string id, std::int64_t newSize, std::vector<std::string> matchedIDs, double createdAt) {
    IncomingDuplicateEvent e;
    e.id = std::move(id);
    e.newAsset = test::asset("new-" + e.id, newSize, "/Volumes/Media/New/" + e.id + ".mov");
    for (const auto& matched : matchedIDs) {
        e.matchedAssets.push_back(test::asset(matched, 10, "/Library/" + matched + ".mov"));
        e.decisions.push_back({e.newAsset.id + "::" + matched, e.newAsset.id, matched, MatchKind::exact, 1, 1, 1, 0,
                               "Identical bytes."});
    }
    e.recommendedKeepAssetID = matchedIDs.empty() ? std::nullopt : std::optional(matchedIDs.front());
    e.recommendedTrashAssetIDs = {e.newAsset.id};
    e.createdAt = Date(createdAt);
    return e;
}

} // namespace

TEST(IncomingDuplicateEvent, JsonRoundTripAndKeys) {
    const auto original = event("0a1b2c3d-0000-4000-8000-00000000abcd", 100, {"lib1", "lib2"}, 787'000'000.5);
    const Json encoded = original;
    std::vector<std::string> keys;
    for (const auto& item : encoded.items()) keys.push_back(item.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"createdAt", "decisions", "id", "matchedAssets", "newAsset",
                                              "recommendedKeepAssetID", "recommendedTrashAssetIDs", "reviewState"}));
    EXPECT_EQ(encoded["createdAt"], 787'000'000.5);
    EXPECT_EQ(encoded["reviewState"], "unread");
    EXPECT_EQ(json::parse(json::dump(encoded)).get<IncomingDuplicateEvent>(), original);

    auto keeperless = original;
    keeperless.recommendedKeepAssetID.reset();
    const Json withoutKeeper = keeperless;
    EXPECT_FALSE(withoutKeeper.contains("recommendedKeepAssetID"));
    EXPECT_EQ(withoutKeeper.get<IncomingDuplicateEvent>(), keeperless);

    EXPECT_EQ(original.allAssets().size(), 3u);
    EXPECT_EQ(original.allAssets().front().id, original.newAsset.id);
    EXPECT_EQ(original.allAssets().back().id, "lib2");
}

TEST(IncomingDuplicateEvent, StrictDecoding) {
    const Json encoded = event("e", 1, {"lib"}, 5);
    for (const char* key : {"id", "newAsset", "matchedAssets", "decisions", "recommendedTrashAssetIDs", "createdAt",
                            "reviewState"}) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<IncomingDuplicateEvent>(), json::JsonError) << key;
    }
    struct Case {
        const char* key;
        Json value;
    };
    const Case bad[] = {
        {"reviewState", "Unread"}, {"reviewState", "deleted"}, {"createdAt", "2024-01-01T00:00:00Z"},
        {"recommendedTrashAssetIDs", Json::array({1})}, {"recommendedTrashAssetIDs", "a"},
        {"recommendedKeepAssetID", 5}, {"matchedAssets", Json::array({Json::object()})},
    };
    for (const auto& c : bad) {
        Json wrong = encoded;
        wrong[c.key] = c.value;
        EXPECT_THROW(wrong.get<IncomingDuplicateEvent>(), json::JsonError) << c.key << " " << c.value.dump();
    }
    Json repeated = encoded;
    repeated["recommendedTrashAssetIDs"] = Json::array({"b", "a", "b"});
    EXPECT_EQ(repeated.get<IncomingDuplicateEvent>().recommendedTrashAssetIDs, (std::set<std::string>{"a", "b"}));
    EXPECT_EQ(Json(repeated.get<IncomingDuplicateEvent>())["recommendedTrashAssetIDs"], Json::array({"a", "b"}));
    Json extra = encoded;
    extra["unknown"] = true;
    EXPECT_NO_THROW(extra.get<IncomingDuplicateEvent>());
}

TEST(IncomingStates, StoredTexts) {
    const char* review[] = {"unread", "reviewed", "trashed", "ignored"};
    for (std::size_t i = 0; i < kAllIncomingReviewStates.size(); ++i) {
        EXPECT_EQ(rawValue(kAllIncomingReviewStates[i]), review[i]);
        EXPECT_EQ(parse<IncomingReviewState>(review[i]), kAllIncomingReviewStates[i]);
    }
    const char* processing[] = {"waiting",           "volumeUnavailable", "metadataOnlyDone", "pendingFullVerification",
                                "verifiedDuplicate", "verifiedUnique",    "failed"};
    for (std::size_t i = 0; i < kAllIncomingProcessingStates.size(); ++i) {
        EXPECT_EQ(rawValue(kAllIncomingProcessingStates[i]), processing[i]);
        EXPECT_EQ(parse<IncomingProcessingState>(processing[i]), kAllIncomingProcessingStates[i]);
    }
    const char* choices[] = {"automatic", "included", "excluded"};
    for (std::size_t i = 0; i < kAllLibraryMonitoringChoices.size(); ++i) {
        EXPECT_EQ(rawValue(kAllLibraryMonitoringChoices[i]), choices[i]);
        EXPECT_EQ(Json(kAllLibraryMonitoringChoices[i]).get<LibraryMonitoringChoice>(), kAllLibraryMonitoringChoices[i]);
    }
    EXPECT_FALSE(parse<IncomingReviewState>("Ignored"));
    EXPECT_FALSE(parse<IncomingProcessingState>("Waiting"));
    EXPECT_FALSE(parse<LibraryMonitoringChoice>("Excluded"));
    EXPECT_THROW(Json("auto").get<LibraryMonitoringChoice>(), json::JsonError);
}

TEST(LibraryRoot, CreationDefaultsAndEquality) {
    LibraryRoot root{"E621E1F8-C36C-495A-93FC-0C247A3E6E5F", {1, 2}, "Movies", "/home/me/Movies", true, true,
                     std::nullopt, std::nullopt};
    EXPECT_EQ(root.monitoringChoice, LibraryMonitoringChoice::automatic);
    EXPECT_FALSE(root.eventVolumeID);
    EXPECT_TRUE(root.initialReconciliationPending);

    auto other = root;
    EXPECT_EQ(std::hash<LibraryRoot>{}(other), std::hash<LibraryRoot>{}(root));
    other.eventVolumeID = "uuid:X";
    EXPECT_NE(other, root);
    other = root;
    other.lastEventID = 18'446'744'073'709'551'615ULL;
    EXPECT_NE(other, root);
}

TEST(IncomingMonitorSettings, AllFiveSwitchesRequired) {
    const IncomingMonitorSettings settings{true, false, true, false, true};
    const Json encoded = settings;
    EXPECT_EQ(json::dump(encoded),
              R"({"enabled":true,"notify":false,"onlyWhenCharging":false,"paused":true,"tagDuplicates":true})");
    EXPECT_EQ(encoded.get<IncomingMonitorSettings>(), settings);
    for (const char* key : {"enabled", "onlyWhenCharging", "tagDuplicates", "notify", "paused"}) {
        Json missing = encoded;
        missing.erase(key);
        EXPECT_THROW(missing.get<IncomingMonitorSettings>(), json::JsonError) << key;
        Json mistyped = encoded;
        mistyped[key] = 1;
        EXPECT_THROW(mistyped.get<IncomingMonitorSettings>(), json::JsonError) << key;
    }
}

TEST(IncomingDirectoryGroup, Totals) {
    IncomingDirectoryGroup group{"/Volumes/Media/New", {}};
    EXPECT_EQ(group.newestEventDate(), Date::distantPast());
    EXPECT_EQ(group.newFileCount(), 0);
    EXPECT_EQ(group.totalNewBytes(), 0);

    group.events = {event("a", 100, {"lib"}, 36'000), event("b", 250, {"lib", "other"}, 39'600)};
    EXPECT_EQ(group.newestEventDate(), Date(39'600));
    EXPECT_EQ(group.newFileCount(), 2);
    EXPECT_EQ(group.matchedFileCount(), 3); // "lib" counts once per event
    EXPECT_EQ(group.totalNewBytes(), 350);
    EXPECT_EQ(group.id(), "/Volumes/Media/New");

    group.events.push_back(event("c", INT64_MAX, {}, -5));
    EXPECT_EQ(group.totalNewBytes(), INT64_MAX);
    EXPECT_EQ(group.newestEventDate(), Date(39'600));

    struct Case {
        const char* folder;
        const char* name;
    };
    const Case names[] = {{"/Volumes/Media/New", "New"}, {"/", "/"}, {"/Volumes/Media/New/", "New"}};
    for (const auto& c : names) EXPECT_EQ((IncomingDirectoryGroup{c.folder, {}}).displayName(), c.name) << c.folder;
}

TEST(IncomingQueueItem, EncodesFieldNames) {
    IncomingQueueItem item;
    item.id = "/in/a b.mov|10|1700000000.0";
    item.url = FileURL("/in/a b.mov");
    item.detectedAt = Date(100);
    item.processingState = IncomingProcessingState::pendingFullVerification;
    item.retryCount = 2;
    item.fileSize = 10;
    item.identityWasObserved = true;
    item.revision = 7;
    EXPECT_EQ(json::dump(Json(item)),
              R"({"detectedAt":100.0,"fileSize":10,"id":"/in/a b.mov|10|1700000000.0","identityWasObserved":true,)"
              R"("processingState":"pendingFullVerification","retryCount":2,"revision":7,"url":"file:///in/a%20b.mov"})");

    item.rootID = "R";
    item.stableAt = Date(5);
    item.modifiedAt = Date::fromSecondsSince1970(1700000000.0);
    item.volumeIdentifier = "uuid:V";
    item.fileResourceIdentifier = "number:9";
    item.errorMessage = "late";
    const Json full = item;
    EXPECT_EQ(full.size(), 14u);
    EXPECT_EQ(full["stableAt"], 5.0);
    auto other = item;
    EXPECT_EQ(std::hash<IncomingQueueItem>{}(other), std::hash<IncomingQueueItem>{}(item));
    other.revision = 8;
    EXPECT_NE(other, item);
}
