/*
 * Exercises how the store keeps incoming duplicate events, reviews of them, queue counts, monitor
 * commands and monitor values. A test writes through the store and inspects the tables through a
 * second connection to the same database file, or plants rows over that connection and reads them
 * through the store. An event lives in one row, as JSON beside plain columns for creation time,
 * review state and path, so several tests compare both forms. Unreadable JSON is the recurring
 * edge case: event lists skip it, while reads by identifier and of a review throw.
 */
#include <gtest/gtest.h>

#include "core/store/FingerprintStore.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"

using namespace veradon;
using veradon::test::rowsOf;
using veradon::test::TempDir;
using veradon::test::valueOf;

namespace {

// Members are initialised in declaration order: the path needs the directory, and the store has to
// open first because it creates the tables that raw uses. Destruction runs in reverse, so both
// connections close before the directory object goes.
class IncomingStore : public ::testing::Test {
protected:
    TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    FingerprintStore store{databasePath};
    SQLiteDatabase raw{databasePath};

    // Derives every identifier from the given one: "aa" yields the new asset "new-aa" and the
    // match "old-aa" at /library/aa.mov, with the match recommended to keep and the new asset to
    // trash.
    static IncomingDuplicateEvent event(std::string id, std::string newPath, double createdAt1970) {
        IncomingDuplicateEvent e;
        e.id = std::move(id);
        e.newAsset.id = "new-" + e.id;
        e.newAsset.url = FileURL(std::move(newPath));
        e.newAsset.metadata.duration = 3;
        e.newAsset.fastFingerprint = VisualFingerprint::empty(3); // no frame data, as events hold
        // Copied once the new asset is filled in, so the match shares its duration and fingerprint
        // and differs only in identifier and location.
        VideoAsset matched = e.newAsset;
        matched.id = "old-" + e.id;
        matched.url = FileURL("/library/" + e.id + ".mov");
        e.matchedAssets = {matched};
        e.recommendedKeepAssetID = matched.id;
        e.recommendedTrashAssetIDs = {e.newAsset.id};
        e.createdAt = Date::fromSecondsSince1970(createdAt1970);
        return e;
    }
    static std::vector<std::string> idsOf(const std::vector<IncomingDuplicateEvent>& events) {
        std::vector<std::string> ids;
        for (const auto& e : events) ids.push_back(e.id);
        return ids;
    }
    // The JSON argument is pasted in as an SQL expression, so callers can pass x'' or a CAST to a
    // blob. The identifier and path are put between single quotes and must not contain one.
    void rawEventRow(const std::string& id, const std::string& jsonLiteral, double createdAt, const std::string& path) {
        raw.execute("INSERT INTO incoming_duplicate_events(id,event_json,created_at,review_state,new_asset_path,updated_at) "
                    "VALUES('" + id + "'," + jsonLiteral + "," + std::to_string(createdAt) + ",'unread','" + path + "',0);");
    }
};

} // namespace

TEST_F(IncomingStore, SavingAgainKeepsCreationTimeAndPathButReplacesStateAndJSON) {
    auto first = event("aa", "/inbox/a.mov", 1000);
    store.saveIncomingDuplicateEvent(first);
    EXPECT_EQ(valueOf(raw, "SELECT created_at || '|' || review_state || '|' || new_asset_path FROM incoming_duplicate_events;"),
              "1000.0|unread|/inbox/a.mov");

    // Differs from the first event in path, time and state. Afterwards the columns still say 1000
    // and /inbox/a.mov while the JSON says 5000 and /elsewhere/b.mov, so the two forms of one row
    // may disagree.
    auto second = event("aa", "/elsewhere/b.mov", 5000);
    second.reviewState = IncomingReviewState::reviewed;
    store.saveIncomingDuplicateEvent(second);
    EXPECT_EQ(rowsOf(raw, "SELECT created_at || '|' || review_state || '|' || new_asset_path FROM incoming_duplicate_events;"),
              std::vector<std::string>{"1000.0|reviewed|/inbox/a.mov"});
    EXPECT_EQ(store.incomingDuplicateEvent("aa"), second); // the JSON is the whole new event
}

TEST_F(IncomingStore, ListsAreNewestFirstAndSkipUnreadableRows) {
    store.saveIncomingDuplicateEvent(event("old", "/inbox/1.mov", 100));
    store.saveIncomingDuplicateEvent(event("new", "/inbox/2.mov", 300));
    store.saveIncomingDuplicateEvent(event("mid", "/inbox/3.mov", 200));
    // Three kinds of unreadable row: no bytes, malformed JSON, and valid JSON that lacks the
    // event's fields. Their times lie between those of "mid" and "new", so they use up places in a
    // limited list.
    rawEventRow("empty", "x''", 250, "/inbox/4.mov");
    rawEventRow("garbage", "CAST('{nope' AS BLOB)", 260, "/inbox/5.mov");
    rawEventRow("not-an-event", "CAST('{\"id\":\"x\"}' AS BLOB)", 270, "/inbox/6.mov");

    EXPECT_EQ(idsOf(store.incomingDuplicateEvents()), (std::vector<std::string>{"new", "mid", "old"}));
    // The limit counts rows, unreadable ones included.
    EXPECT_EQ(idsOf(store.incomingDuplicateEvents(std::optional<std::int32_t>(2))), std::vector<std::string>{"new"});
    // Newest first the rows are new, not-an-event, garbage, empty, mid, old. Five rows reach mid
    // but not old, so a result shorter than the limit does not mean that the list has ended.
    EXPECT_EQ(idsOf(store.incomingDuplicateEvents(std::optional<std::int32_t>(5))), (std::vector<std::string>{"new", "mid"}));
    EXPECT_EQ(idsOf(store.incomingDuplicateEvents("/inbox")), (std::vector<std::string>{"new", "mid", "old"}));

    // Empty JSON counts as no event, just like an unknown identifier. JSON that is present but
    // unreadable throws here, although the lists pass over the same rows.
    EXPECT_EQ(store.incomingDuplicateEvent("empty"), std::nullopt);
    EXPECT_EQ(store.incomingDuplicateEvent("unknown"), std::nullopt);
    EXPECT_THROW(store.incomingDuplicateEvent("garbage"), json::JsonError);
    EXPECT_THROW(store.incomingDuplicateEvent("not-an-event"), json::JsonError);
}

TEST_F(IncomingStore, FolderQueryIsALiteralCaseSensitivePrefixWithASlashBoundary) {
    // The near misses catch a query built on plain LIKE, where % and _ are wildcards and ASCII
    // case is ignored: A_B would then also find AxB, and 100%done would find 100xdone.
    const std::pair<const char*, const char*> stored[] = {
        {"inbox-a", "/Movies/Inbox/a.mov"},
        {"inbox-sub", "/Movies/Inbox/Sub/b.mov"},
        {"lower", "/movies/inbox/Sub/c.mov"},
        {"inbox2", "/Movies/Inbox2/d.mov"},
        {"folder-itself", "/Movies/Inbox"},
        {"under-x", "/Movies/AxB/e.mov"},
        {"underscore", "/Movies/A_B/f.mov"},
        {"percent-x", "/Movies/100xdone/g.mov"},
        {"percent", "/Movies/100%done/h.mov"},
        {"backslash", "/Movies/A\\B/i.mov"},
    };
    // Rising times make later entries newer, which is why inbox-sub (2) is expected before inbox-a
    // (1).
    double time = 0;
    for (const auto& [id, path] : stored) store.saveIncomingDuplicateEvent(event(id, path, ++time));

    // Zero, one or two trailing slashes all come down to the prefix "/Movies/Inbox/". The closing
    // slash keeps out /Movies/Inbox2/d.mov and also the stored path "/Movies/Inbox" itself.
    const struct {
        const char* folder;
        std::vector<std::string> ids;
    } cases[] = {
        {"/Movies/Inbox", {"inbox-sub", "inbox-a"}},
        {"/Movies/Inbox/", {"inbox-sub", "inbox-a"}},
        {"/Movies/Inbox//", {"inbox-sub", "inbox-a"}},
        {"/movies/inbox", {"lower"}},
        {"/MOVIES/INBOX", {}},
        {"/Movies/Inbox/Sub", {"inbox-sub"}},
        {"/Movies/A_B", {"underscore"}},
        {"/Movies/A%B", {}},
        {"/Movies/100%done", {"percent"}},
        {"/Movies/100_done", {}},
        {"/Movies/A\\B", {"backslash"}},
        {"/", {}}, // the prefix "//" matches no stored path
    };
    for (const auto& c : cases) EXPECT_EQ(idsOf(store.incomingDuplicateEvents(c.folder)), c.ids) << c.folder;
}

TEST_F(IncomingStore, MarkingSavesTheEventWithTheNewState) {
    store.saveIncomingDuplicateEvent(event("aa", "/inbox/a.mov", 1));
    store.saveIncomingDuplicateEvent(event("bb", "/inbox/b.mov", 2));
    store.markIncomingDuplicateEvent("aa", IncomingReviewState::ignored);
    // The state is checked through the store and in the plain column, since marking must not
    // change one without the other.
    EXPECT_EQ(store.incomingDuplicateEvent("aa")->reviewState, IncomingReviewState::ignored);
    EXPECT_EQ(store.incomingDuplicateEvent("bb")->reviewState, IncomingReviewState::unread);
    EXPECT_EQ(valueOf(raw, "SELECT review_state FROM incoming_duplicate_events WHERE id='aa';"), "ignored");

    // Marking an unknown identifier must neither throw nor insert a row, so whole rows are
    // compared before and after.
    const auto before = rowsOf(raw, "SELECT * FROM incoming_duplicate_events ORDER BY id;");
    EXPECT_NO_THROW(store.markIncomingDuplicateEvent("zz", IncomingReviewState::trashed));
    EXPECT_EQ(rowsOf(raw, "SELECT * FROM incoming_duplicate_events ORDER BY id;"), before);
}

TEST_F(IncomingStore, AnEventStoredWithFrameDataLoadsWithoutItAndShrinksWhenRewritten) {
    // As older versions stored it: every asset with fast and verification fingerprints of gray frames.
    const auto light = event("aa", "/inbox/a.mov", 1);
    // Only the fingerprints of the two assets will differ from the light event, which therefore
    // serves as the expected result of each read below.
    auto heavy = light;
    FrameHash frame;
    frame.position = 0.5;
    frame.time = 1.5;
    frame.hash = 7;
    // Two frames in two fingerprints of two assets put eight copies of these bytes into the JSON,
    // enough to make the later size comparison clear.
    frame.grayBytes = std::vector<std::uint8_t>(FrameHash::kGrayByteCount, 9);
    VisualFingerprint frames = VisualFingerprint::empty(3);
    frames.requestedSamples = 24;
    frames.frames = {frame, frame};
    for (VideoAsset* asset : {&heavy.newAsset, &heavy.matchedAssets[0]}) {
        asset->fastFingerprint = frames;
        asset->verificationFingerprint = frames;
    }
    store.saveIncomingDuplicateEvent(heavy);
    // Queries anew on each call, so the same helper gives the text before and after the rewrite.
    const auto storedJSON = [&] {
        return valueOf(raw, "SELECT CAST(event_json AS TEXT) FROM incoming_duplicate_events WHERE id='aa';");
    };
    const std::string before = storedJSON();
    // Saving keeps the frame data it is handed; the reads are what drop it. Without this check the
    // test could pass with nothing to strip.
    ASSERT_NE(before.find("grayBytes"), std::string::npos);

    // Every read hands out the event without its frame data and with everything else.
    EXPECT_EQ(store.incomingDuplicateEvent("aa"), light);
    ASSERT_EQ(store.incomingDuplicateEvents().size(), 1u);
    EXPECT_EQ(store.incomingDuplicateEvents().front(), light);
    EXPECT_EQ(store.incomingReviewEvents(store.createIncomingReview({"aa"})), std::vector<IncomingDuplicateEvent>{light});

    // Marking writes the event back in its stripped form, so the stored row loses its frame data
    // for good and must fall below a quarter of its former size.
    store.markIncomingDuplicateEvent("aa", IncomingReviewState::reviewed);
    const std::string after = storedJSON();
    EXPECT_EQ(after.find("grayBytes"), std::string::npos);
    EXPECT_LT(after.size() * 4, before.size());
    auto reviewed = light;
    reviewed.reviewState = IncomingReviewState::reviewed;
    EXPECT_EQ(store.incomingDuplicateEvent("aa"), reviewed);
}

TEST_F(IncomingStore, RemovingDeletesTheNamedEventsThatExist) {
    for (const char* id : {"aa", "bb", "cc"}) store.saveIncomingDuplicateEvent(event(id, "/inbox/x.mov", 1));
    // An empty list means no events, not all of them.
    store.removeIncomingDuplicateEvents({});
    EXPECT_EQ(valueOf(raw, "SELECT COUNT(*) FROM incoming_duplicate_events;"), "3");
    store.removeIncomingDuplicateEvents({"cc", "aa", "missing"});
    EXPECT_EQ(idsOf(store.incomingDuplicateEvents()), std::vector<std::string>{"bb"});
}

TEST_F(IncomingStore, ReviewsRouteToTheirEventsInListOrder) {
    // All three share one creation time, so time gives no order and the expected sequence has to
    // come from the review's own list.
    for (const char* id : {"e1", "e2", "e3"}) store.saveIncomingDuplicateEvent(event(id, "/inbox/x.mov", 1));
    const auto review = store.createIncomingReview({"e3", "e2", "e1"});
    // The comparison stands in parentheses because || binds tighter than >= in SQLite. A new
    // review counts as delivered at or after its creation, with no attempt recorded.
    EXPECT_EQ(valueOf(raw, "SELECT CAST(event_ids AS TEXT) || '|' || (delivered_at >= created_at) || '|' || "
                           "COALESCE(attempted_at, 'NULL') FROM monitor_batches WHERE id='" + review.id.text() + "';"),
              "[\"e3\",\"e2\",\"e1\"]|1|NULL");

    store.removeIncomingDuplicateEvents({"e2"});
    // An event removed after the review was created is left out, and the others keep their places.
    EXPECT_EQ(idsOf(store.incomingReviewEvents(review)), (std::vector<std::string>{"e3", "e1"}));
    EXPECT_TRUE(store.incomingReviewEvents(IncomingReviewRequest()).empty());

    // An unreadable list, or an unreadable event of the list, fails the read.
    const IncomingReviewRequest broken;
    // This is valid JSON but an object, not a list of identifiers.
    raw.execute("INSERT INTO monitor_batches(id,event_ids,created_at) VALUES('" + broken.id.text() + "',CAST('{\"a\":1}' AS BLOB),0);");
    EXPECT_THROW(store.incomingReviewEvents(broken), json::JsonError);
    rawEventRow("bad", "CAST('[]' AS BLOB)", 1, "/inbox/y.mov");
    // The readable e1 is not returned on its own: one unreadable event fails the whole review,
    // whereas a removed one is merely skipped.
    const auto withBadEvent = store.createIncomingReview({"e1", "bad"});
    EXPECT_THROW(store.incomingReviewEvents(withBadEvent), json::JsonError);
}

TEST_F(IncomingStore, QueueCountsOnlyKnownStates) {
    EXPECT_TRUE(store.queueStateCounts().empty());
    int n = 0;
    // State names match by exact case, so "Waiting" and "mystery" are left out and four of the six
    // rows count. States without rows get no entry in the map, not a zero.
    for (const char* state : {"waiting", "waiting", "failed", "verifiedUnique", "Waiting", "mystery"}) {
        raw.execute("INSERT INTO incoming_queue(id,path,detected_at,state,updated_at) VALUES('q" + std::to_string(n) +
                    "','/p" + std::to_string(n) + "',0,'" + state + "',0);");
        ++n;
    }
    const std::map<IncomingProcessingState, std::int32_t> expected = {
        {IncomingProcessingState::waiting, 2},
        {IncomingProcessingState::failed, 1},
        {IncomingProcessingState::verifiedUnique, 1},
    };
    EXPECT_EQ(store.queueStateCounts(), expected);
}

TEST_F(IncomingStore, CommandsAreStoredUnacknowledgedAndOnlyOnce) {
    MonitorCommand command;
    command.action = MonitorCommand::Action::stopForUpdate;
    command.targetProcessID = 77;
    store.saveMonitorCommand(command);
    EXPECT_EQ(valueOf(raw, "SELECT id || '|' || COALESCE(acknowledged_at, 'NULL') FROM monitor_commands;"),
              command.id.text() + "|NULL");
    EXPECT_EQ(json::parse(valueOf(raw, "SELECT CAST(payload AS TEXT) FROM monitor_commands;")).get<MonitorCommand>(), command);
    // A second save under the same identifier is an error, unlike saving an event again, which
    // updates its row.
    EXPECT_THROW(store.saveMonitorCommand(command), SQLiteError);
}

TEST_F(IncomingStore, MonitorStatusAndConfigurationLiveInMonitorValues) {
    EXPECT_EQ(store.monitorStatus(), std::nullopt);
    MonitorStatus status;
    status.state = MonitorStatus::State::watching;
    status.processID = 99;
    raw.execute("INSERT INTO monitor_values(key,value) VALUES('status',CAST('" + json::dump(Json(status)) + "' AS BLOB));");
    EXPECT_EQ(store.monitorStatus(), status);
    // An unknown state name makes the status unreadable and throws, while the queue counts just
    // pass over unknown names.
    raw.execute("UPDATE monitor_values SET value=CAST('{\"state\":\"dozing\"}' AS BLOB) WHERE key='status';");
    EXPECT_THROW(store.monitorStatus(), json::JsonError);

    MonitorConfiguration configuration;
    configuration.monitoring.enabled = true;
    configuration.scanHiddenFiles = true;
    store.saveMonitorConfiguration(configuration);
    // Saving again meets the key already in the table and has to succeed.
    store.saveMonitorConfiguration(configuration);
    EXPECT_EQ(json::parse(valueOf(raw, "SELECT CAST(value AS TEXT) FROM monitor_values WHERE key='configuration';"))
                  .get<MonitorConfiguration>(),
              configuration);
}
