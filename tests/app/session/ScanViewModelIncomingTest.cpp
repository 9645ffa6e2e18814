/*
 * Follows incoming duplicates from stored events, through a review loaded into a window, to the
 * files' move to the Trash. Events are saved, bundled into a batch, and loaded by the batch's
 * request; actions then rewrite, ignore or delete them. Much of the model's work ends on the event
 * loop, so tests start it and wait for a flag, a callback or a stored change. Some tests add an
 * application-wide model behind an IncomingReviewController on the same database, to check that
 * both windows follow each other. Results are compared in the model, in the store and on disk.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/fileops/trash/TrashError.hpp"
#include "app/presenters/review/IncomingReviewController.hpp"
#include "app/session/ApplicationNotificationCenter.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/incoming/IncomingDuplicatePolicy.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/settings/AppSettingsSnapshot.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"
#include "support/NotificationCounter.hpp"
#include "support/IncomingEventFixtures.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// Incoming duplicates over real files in the sandbox: new files in "inbox", library copies in
// "library". An asset's quality decides the agent's advice: the copy with more pixels is kept.
class ScanViewModelIncomingTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        fs::create_directories(dir.path() / "inbox");
        fs::create_directories(dir.path() / "library");
        model = makeModel();
    }
    // The model goes before the base fixture is torn down; as a member it would otherwise live on
    // until the fixture object itself is destroyed.
    void TearDown() override {
        model.reset();
        SessionTest::TearDown();
    }

    // A real file and its asset with its scan-time identity; `best` copies have more pixels.
    VideoAsset file(const std::string& id, const std::string& relative, bool best = false) {
        const fs::path path = dir.path() / relative;
        fs::create_directories(path.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // before its identity is captured below.
        std::ofstream(path) << "video " << id;
        // The declared size is 100 for all of these assets, whatever was written, so that the
        // pixels decide: 1920x1080 for a best copy against 640x360.
        VideoAsset asset = test::AssetBuilder(id, path.string()).size(100).resolution(best ? 1920 : 640, best ? 1080 : 360);
        // Taken after the write. A test that edits the file later thereby makes the snapshot
        // stale, which the refusal cases rely on.
        asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        return asset;
    }
    static IncomingDuplicateEvent event(const std::string& id, const VideoAsset& newAsset,
                                        const std::vector<VideoAsset>& matched, double createdAt = 1000) {
        return test::incomingEvent(id, newAsset, matched, createdAt);
    }
    // Belongs to the current model, so it needs one to exist, and a reference to it must not be
    // kept across a replacement of the model.
    FingerprintStore& store() { return model->libraryStore(); }
    // Saves the events first and then the batch that names their ids. An empty list gives a
    // request whose batch has no events.
    IncomingReviewRequest storeBatch(const std::vector<IncomingDuplicateEvent>& events) {
        std::vector<std::string> ids;
        for (const auto& e : events) {
            store().saveIncomingDuplicateEvent(e);
            ids.push_back(e.id);
        }
        return store().createIncomingReview(ids);
    }
    // Loads the review to its end.
    void load(const IncomingReviewRequest& request) {
        bool done = false;
        model->loadIncomingReview(request, {}, [&] { done = true; });
        // The callback alone is not enough: groups and selection are read after this, so the
        // result views must be ready too.
        ASSERT_TRUE(test::waitUntil([&] { return done && !model->isPreparingResultViews(); }));
    }
    // Runs an incoming Trash action to its end.
    void act(const std::function<void()>& action) {
        // An accepted action raises the moving flag before it returns, so this wait cannot end too
        // early. A refused one never raises it, and the wait ends at once.
        action();
        ASSERT_TRUE(test::waitUntil([&] { return !model->isMovingToTrash(); }));
    }
    // Confirms the review window's selection and starts its move to the Trash.
    void moveSelectionToTrash() {
        // Takes the two steps of the window: preparing yields a confirmation, and the move needs
        // that confirmation. The move is merely started here, so callers wait for the cleanup
        // report. They wrap the call in ASSERT_NO_FATAL_FAILURE, because a failed ASSERT leaves
        // this helper but not the test.
        std::optional<TrashConfirmation> confirmation;
        bool prepared = false;
        model->prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> result) {
            confirmation = std::move(result);
            prepared = true;
        });
        ASSERT_TRUE(test::waitUntil([&] { return prepared; }));
        ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
        model->moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash());
    }
    // Empty once the event has been deleted, which is how the tests recognise a resolved
    // duplicate.
    std::optional<IncomingDuplicateEvent> stored(const std::string& id) { return store().incomingDuplicateEvent(id); }
    // Looks for the file by name alone, so a test that expects a file not to be in the Trash must
    // use a name nothing else could have put there.
    static bool trashed(const std::string& name) { return fs::exists(containerPaths::homeTrash() / "files" / name); }
    // Keeps the order of the assets, so comparisons with a list check the order as well.
    static std::vector<std::string> idsOf(const std::vector<VideoAsset>& assets) {
        std::vector<std::string> ids;
        for (const auto& asset : assets) ids.push_back(asset.id);
        return ids;
    }

    std::unique_ptr<ScanViewModel> model;
};

// ---- the review ----------------------------------------------------------------------------------

TEST_F(ScanViewModelIncomingTest, AStoredBatchLoadsAsAReviewOfDuplicateGroups) {
    model->protectFolderPath((dir.path() / "library/guarded").string());
    const VideoAsset shared = file("shared", "library/guarded/shared.mp4", true);
    // One library file appears in two events with differing metadata, to show which stored copy
    // the review takes and that the file joins both events into one group.
    VideoAsset sharedLater = shared;
    sharedLater.metadata.codec = "stored by the later event";
    const auto first = event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/guarded-old/one.mp4", true)});
    const auto gone = event("e2", file("n2", "inbox/two.mp4"), {file("m2", "library/two.mp4", true)});
    const auto second = event("e3", file("n3", "inbox/three.mp4"), {shared});
    const auto third = event("e4", file("n4", "inbox/four.mp4"), {sharedLater});
    const auto request = storeBatch({first, gone, second, third});
    // Removed after the batch was stored, so the batch still names e2. The load has to pass over
    // the missing event without an error.
    store().removeIncomingDuplicateEvents({"e2"});
    int ended = 0;
    model->onIncomingReviewEnded = [&] { ++ended; };

    load(request);
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));
    EXPECT_FALSE(model->errorMessage().has_value()) << model->errorMessage().value_or("");
    // Events come in batch order, the new file before its matches. The shared file is listed once,
    // where it first occurs, so n4 follows it without a second entry.
    EXPECT_EQ(idsOf(*model->allAssets()), (std::vector<std::string>{"n1", "m1", "n3", "shared", "n4"}));
    // One decision for each remaining event: e1, e3 and e4.
    EXPECT_EQ(model->allDecisions()->size(), 3U);
    std::map<std::string, VideoAsset> byID;
    for (const auto& asset : *model->allAssets()) byID[asset.id] = asset;
    EXPECT_EQ(byID["shared"].metadata.codec, "stored by the later event");
    EXPECT_TRUE(byID["shared"].isProtected);
    EXPECT_FALSE(byID["m1"].isProtected) << "a sibling whose name begins with the protected folder's";

    // The pair n1 and m1 forms one group. The events e3 and e4 share a library file, so n3, shared
    // and n4 form the other.
    ASSERT_EQ(model->groups()->size(), 2U);
    EXPECT_TRUE(model->hasCompletedScan());
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(model->groups()->front().id));
    EXPECT_TRUE(model->selectedFolderPaths().empty());
    EXPECT_FALSE(model->allowsWholeFolderCleanup());
    // A review that loaded does not count as ended; the callback is for a request that is
    // withdrawn.
    EXPECT_EQ(ended, 0);
}

TEST_F(ScanViewModelIncomingTest, TheReviewWindowKeepsWhatTheAddedFilesWindowRecommends) {
    // An exact copy of equal quality arrives long after its original (every keeper rule that looks at
    // dates would keep the copy), and a sharper re-encode arrives beside a worse library copy.
    const auto dated = [&](const std::string& id, const std::string& path, bool best, double modified) {
        // Sets the date on the asset's metadata alone; the file on disk keeps its real one.
        VideoAsset asset = file(id, path, best);
        asset.metadata.contentModificationDate = Date(modified);
        return asset;
    };
    const auto copy = event("copy", dated("n-copy", "inbox/copy.mp4", false, -60), {dated("original", "library/a.mp4", false, -1e8)});
    const auto sharper = event("sharper", dated("n-sharp", "inbox/sharp.mp4", true, -60), {dated("blurry", "library/b.mp4", false, -1e8)});
    // The premises of the test: at equal quality the event advises keeping the library's original,
    // and with more pixels it advises keeping the new file.
    ASSERT_EQ(copy.recommendedKeepAssetID, std::optional<std::string>("original"));
    ASSERT_EQ(sharper.recommendedKeepAssetID, std::optional<std::string>("n-sharp"));
    const auto request = storeBatch({copy, sharper});

    // The Added Files window over the application-wide model: the keeper and the Trash advice of each event.
    auto application = makeModel(true, ScanViewModelRole::applicationRuntime);
    IncomingReviewController added;
    added.setViewModel(application.get());
    added.refresh();
    // Both new files lie in "inbox", so the window shows one folder group holding two events.
    ASSERT_TRUE(test::waitUntil([&] { return added.shownGroups().size() == 1; }));
    std::map<std::string, std::string> addedKeeper;  // event -> kept asset
    Ids addedTrash;
    for (const auto& shown : added.shownGroups().front().events) {
        // The detail read next is that of the chosen event, so the choice has to come first.
        added.chooseEvent(QString::fromStdString(shown.id));
        const QVariantMap detail = added.detail();
        QVariantList cards = detail.value("matchedCards").toList();
        // Puts the new file's card among the matched ones, so a single loop reads the advice for
        // all copies of the event.
        cards.prepend(detail.value("newCard"));
        for (const auto& card : cards) {
            const auto map = card.toMap();
            const std::string id = map.value("assetID").toString().toStdString();
            if (map.value("isRecommendedKeep").toBool()) addedKeeper[shown.id] = id;
            if (map.value("isRecommendedTrash").toBool()) addedTrash.insert(id);
        }
    }
    ASSERT_EQ(addedKeeper, (std::map<std::string, std::string>{{"copy", "original"}, {"sharper", "n-sharp"}}));
    ASSERT_EQ(addedTrash, (Ids{"n-copy", "blurry"}));

    // The review in a main window, under each keeper rule of the settings: the same keepers, and
    // Smart Select takes exactly what the other window advises to trash.
    for (const KeeperStrategy strategy : kAllKeeperStrategies) {
        SCOPED_TRACE(std::string(rawValue(strategy)));
        // Written before the model is made, so that this round's model starts under the strategy
        // being tested.
        SharedAppContainer::userDefaults().set(settingsKeys::keeperStrategy, std::string(rawValue(strategy)));
        model = makeModel();
        load(request);
        // The two events have no file in common, so they stay separate groups with one keeper
        // each.
        ASSERT_EQ(model->groups()->size(), 2U);
        Ids keepers;
        for (const auto& group : *model->groups()) {
            ASSERT_TRUE(group.suggestedKeepAssetID.has_value());
            keepers.insert(*group.suggestedKeepAssetID);
        }
        EXPECT_EQ(keepers, (Ids{"original", "n-sharp"}));
        // The advised keepers also stand as manual keepers, and the result is the same for each
        // strategy in the loop.
        EXPECT_EQ(model->manualKeeperAssetIDs(), keepers);
        // The first group is shown with its default selection: never its keeper.
        for (const auto& id : model->selectedAssetIDs()) EXPECT_FALSE(keepers.contains(id)) << id;
        model->smartSelect();
        // Smart Select prepares the result views again, and the selection is compared once that
        // has finished.
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
        EXPECT_EQ(model->selectedAssetIDs(), addedTrash);
        // No model of an earlier round is alive when the next one changes the strategy.
        model.reset();
    }
}

TEST_F(ScanViewModelIncomingTest, AWindowShowsOneReviewAndACancelledStartShowsNone) {
    const auto request = storeBatch({event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)})});
    std::stop_source cancelled;
    // The token is cancelled before the load begins. The callback then runs inside the call, which
    // is why done is checked without waiting, and no request is taken up.
    cancelled.request_stop();
    bool done = false;
    model->loadIncomingReview(request, cancelled.get_token(), [&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->incomingReviewRequest().has_value());

    load(request);
    // Keeps the pointer to the group list. The later comparison is one of identity, so a list
    // rebuilt with equal contents would fail it.
    const auto groups = model->groups();
    // Tries the review already shown and then a different, empty batch. Both calls finish at once,
    // and the window stays with its first request.
    for (const auto& again : {request, storeBatch({})}) {
        done = false;
        model->loadIncomingReview(again, {}, [&] { done = true; });
        EXPECT_TRUE(done);
        EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));
        EXPECT_EQ(model->groups(), groups) << "nothing was read again";
    }
}

TEST_F(ScanViewModelIncomingTest, AnAbandonedLoadWithdrawsItsRequestUnlessAnotherReplacedIt) {
    const auto request = storeBatch({event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)})});
    // No batch is stored under this random id. It is never loaded and serves just to be told apart
    // from the first request.
    const IncomingReviewRequest other(Uuid::random());
    struct Case {
        const char* name;
        bool cancel;
        bool replace;
        std::optional<IncomingReviewRequest> expected;
        int endings;
    };
    // The load may withdraw only its own request. If that is still in place when the load is
    // cancelled, it is cleared and the ended callback runs once; if another has taken its place,
    // the other stays and no ending is reported.
    const std::vector<Case> cases = {
        {"cancelled while reading", true, false, std::nullopt, 1},
        {"cancelled after another request replaced it", true, true, other, 0},
        {"replaced while reading", false, true, other, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, since a window that already holds a review would not take up
        // another.
        model = makeModel();
        int ended = 0;
        model->onIncomingReviewEnded = [&] { ++ended; };
        std::stop_source window;
        bool done = false;
        model->loadIncomingReview(request, window.get_token(), [&] { done = true; });
        // The read runs on a worker; its answer waits for the event loop, after these changes.
        if (c.replace) model->setIncomingReviewRequest(other);
        // Follows the replacement, so in the second case the cancelled load finds a request that
        // is no longer its own.
        if (c.cancel) window.request_stop();
        ASSERT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_EQ(model->incomingReviewRequest(), c.expected);
        EXPECT_EQ(ended, c.endings);
        // Holds for the replaced load as well, although nobody cancelled it: an answer to an
        // outdated request is dropped.
        EXPECT_TRUE(model->groups()->empty()) << "no result is applied";
        EXPECT_FALSE(model->errorMessage().has_value());
    }
}

TEST_F(ScanViewModelIncomingTest, ABatchWithoutEventsSaysTheResultsAreGoneAndKeepsTheRequest) {
    const auto deleted = storeBatch({event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)})});
    store().removeIncomingDuplicateEvents({"e1"});
    // Two ways to have nothing to show: a batch whose single event was deleted, and an id under
    // which no batch was stored. Both give the same text.
    for (const auto& request : {deleted, IncomingReviewRequest(Uuid::random())}) {
        model = makeModel();
        load(request);
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>("These duplicate results are no longer available."));
        EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));
        EXPECT_TRUE(model->groups()->empty());
        // An empty answer must not look like a finished scan that found no duplicates.
        EXPECT_FALSE(model->hasCompletedScan());
    }
}

TEST_F(ScanViewModelIncomingTest, AStoreThatCannotBeReadShowsItsErrorAndTellsNoOne) {
    const auto request = storeBatch({event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)})});
    load(request);
    // Counting starts after the load and covers both failures below; neither may announce a
    // change.
    test::NotificationCounter changed(DistributedNotificationCenter::shared(), MonitorIPC::changed);
    ASSERT_TRUE(changed.available());
    SQLiteDatabase raw(databasePath());
    // From here on writes to the event table abort with the text "refused" while reads still work.
    // Updates and inserts are both blocked, so the outcome does not depend on which of them the
    // store uses to save an event.
    raw.execute("CREATE TRIGGER refuse_update BEFORE UPDATE ON incoming_duplicate_events "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
    raw.execute("CREATE TRIGGER refuse_insert BEFORE INSERT ON incoming_duplicate_events "
                "BEGIN SELECT RAISE(ABORT, 'refused'); END;");

    model->leaveIncomingReviewUnchanged();
    ASSERT_TRUE(test::waitUntil([&] { return model->errorMessage().has_value(); }));
    // The database's own message must reach the user, and the event must keep its unread state.
    EXPECT_NE(model->errorMessage()->find("refused"), std::string::npos) << *model->errorMessage();
    EXPECT_EQ(stored("e1")->reviewState, IncomingReviewState::unread);
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));

    // The second failure is one of reading: the list of event ids can no longer be parsed. The
    // triggers are on another table and do not stop this update.
    raw.execute("UPDATE monitor_batches SET event_ids = 'not a list';");
    model = makeModel();
    load(request);
    ASSERT_TRUE(model->errorMessage().has_value());
    EXPECT_FALSE(model->errorMessage()->empty());
    // A damaged batch must not be reported as one whose results are gone.
    EXPECT_NE(*model->errorMessage(), "These duplicate results are no longer available.");
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));
    EXPECT_TRUE(model->groups()->empty());
    // Gives a wrongly sent notice time to arrive, since a count of zero taken at once would prove
    // little.
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(ScanViewModelIncomingTest, LeavingAReviewUnchangedMarksItsEventsIgnoredAndTellsTheOtherWindows) {
    // Stored but not part of the batch, so its unread state at the end shows that the action keeps
    // to the events of the review.
    const auto outside = event("e0", file("n0", "inbox/zero.mp4"), {file("m0", "library/zero.mp4", true)});
    store().saveIncomingDuplicateEvent(outside);
    const auto request = storeBatch({event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)}),
                                     event("e2", file("n2", "inbox/two.mp4"), {file("m2", "library/two.mp4", true)})});
    test::NotificationCounter changed(DistributedNotificationCenter::shared(), MonitorIPC::changed);
    ASSERT_TRUE(changed.available());
    model->leaveIncomingReviewUnchanged(); // no review yet: nothing
    load(request);
    const auto groups = model->groups();

    model->leaveIncomingReviewUnchanged();
    // Waits for the first notice. The pause further down then leaves room for a second one, so the
    // count of exactly 1 also covers the call made before the load.
    ASSERT_TRUE(changed.waitFor(1));
    for (const auto* id : {"e1", "e2"}) EXPECT_EQ(stored(id)->reviewState, IncomingReviewState::ignored) << id;
    EXPECT_EQ(stored("e0")->reviewState, IncomingReviewState::unread);
    test::spin(std::chrono::milliseconds(100));
    EXPECT_EQ(changed.count(), 1);
    // The same list object is still shown: leaving the copies unchanged neither reloads nor closes
    // the review.
    EXPECT_EQ(model->groups(), groups);
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_TRUE(fs::exists(dir.path() / "inbox/one.mp4"));
}

TEST_F(ScanViewModelIncomingTest, FocusingAnEventSelectsItsGroupHereOrAsksForAWindowOnIt) {
    std::vector<std::set<std::string>> fronted;
    auto env = environment();
    // Records the titles passed along in place of raising a real window, so the test can count the
    // requests to come to the front.
    env.frontMainWindow = [&](const std::set<std::string>& titles) { fronted.push_back(titles); };
    // Built by hand and not through makeModel, because the changed environment has to be passed
    // in.
    model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    load(storeBatch({event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)}),
                     event("e2", file("n2", "inbox/two.mp4"), {file("m2", "library/two.mp4", true)})}));
    ASSERT_EQ(model->groups()->size(), 2U);
    // Copies of the groups, so that later comparisons do not depend on the model's list.
    const MatchGroup firstGroup = model->groups()->front();
    const MatchGroup otherGroup = model->groups()->back();
    const std::set<std::string> excluded = {"Added Files Review", "Veradon Help"};
    // A selection made beforehand, to show that moving the focus between groups does not touch it.
    model->setSelectedAssetIDs({"n1"});

    // A later arrival that matched a file of the second group only, then one touching both groups.
    EXPECT_TRUE(model->focusIncomingEvent(event("e7", file("n7", "inbox/seven.mp4"), {otherGroup.assets[0]})));
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(otherGroup.id));
    // The event names the second group's file before the first group's. The first group is
    // selected all the same, so the order of the window's groups decides, not the order of matches
    // in the event.
    EXPECT_TRUE(model->focusIncomingEvent(
        event("e8", file("n8", "inbox/eight.mp4"), {otherGroup.assets[0], firstGroup.assets[1]})));
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(firstGroup.id));
    EXPECT_EQ(model->selectedAssetIDs(), (Ids{"n1"})) << "the selection is kept";
    EXPECT_EQ(fronted, (std::vector<std::set<std::string>>{excluded, excluded}));

    // An event none of this window's groups holds: a review of it is stored and handed on.
    QObject receiver;
    std::vector<IncomingReviewRequest> posted;
    // The connection is tied to the local receiver and ends with it, although the notification
    // center is shared by the whole process.
    QObject::connect(&ApplicationNotificationCenter::shared(), &ApplicationNotificationCenter::openReview, &receiver,
                     [&](const IncomingReviewRequest& request) { posted.push_back(request); });
    const auto elsewhere = event("e9", file("n9", "inbox/nine.mp4"), {file("m9", "library/nine.mp4", true)});
    store().saveIncomingDuplicateEvent(elsewhere);
    EXPECT_TRUE(model->focusIncomingEvent(elsewhere));
    ASSERT_TRUE(test::waitUntil([&] { return posted.size() == 1; }));
    // Reads the batch back through the posted request, which proves that it was stored and that it
    // holds this one event.
    const auto reviewed = store().incomingReviewEvents(posted[0]);
    ASSERT_EQ(reviewed.size(), 1U);
    EXPECT_EQ(reviewed[0].id, "e9");
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(firstGroup.id));
    // Still the two calls from before: an event shown elsewhere neither raises this window nor
    // moves its focus.
    EXPECT_EQ(fronted.size(), 2U);

    // Storing the review fails: the error text, and nothing is handed on.
    SQLiteDatabase(databasePath()).execute("DROP TABLE monitor_batches;");
    // Returns true even though storing will fail; the failure shows up later as the model's error
    // text.
    EXPECT_TRUE(model->focusIncomingEvent(elsewhere));
    ASSERT_TRUE(test::waitUntil([&] { return model->errorMessage().has_value(); }));
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(posted.size(), 1U);
}

TEST_F(ScanViewModelIncomingTest, AReviewWindowDropsWhatAnotherWindowsActionMovedAndItsSelectionOfIt) {
    // Two new files in "inbox" that the Added Files window trashes as a folder, and one elsewhere.
    const auto one = event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)});
    const auto two = event("e2", file("n2", "inbox/two.mp4"), {file("m2", "library/two.mp4", true)});
    const auto three = event("e3", file("n3", "other/three.mp4"), {file("m3", "library/three.mp4", true)});
    const auto request = storeBatch({one, two, three});
    load(request); // the review window
    // Returns a copy of the group holding the asset, or nothing if no group does.
    const auto groupOf = [&](const std::string& id) -> std::optional<MatchGroup> {
        for (const auto& group : *model->groups()) {
            for (const auto& asset : group.assets) {
                if (asset.id == id) return group;
            }
        }
        return std::nullopt;
    };
    ASSERT_EQ(model->groups()->size(), 3U);
    model->selectGroup(groupOf("n1"), true);
    ASSERT_EQ(model->selectedAssetIDs(), Ids{"n1"}) << "the new file is pre-selected";
    const auto other = groupOf("n3");
    ASSERT_TRUE(other.has_value());
    for (const auto& asset : other->assets) {
        // Adds n3 by toggling, which leaves n1 selected. The selection now spans a file that the
        // other window will move and one that it will not.
        if (asset.id == "n3") model->toggleAssetSelection(asset);
    }
    ASSERT_EQ(model->selectedAssetIDs(), (Ids{"n1", "n3"}));

    // The Added Files window over the application-wide model: "Trash Recommended New Files" of inbox.
    auto application = makeModel(true, ScanViewModelRole::applicationRuntime);
    IncomingReviewController added;
    added.setViewModel(application.get());
    added.refresh();
    // The new files lie in "inbox" and "other", which gives two folder groups.
    ASSERT_TRUE(test::waitUntil([&] { return added.shownGroups().size() == 2; }));
    added.chooseDirectory(QString::fromStdString((dir.path() / "inbox").string()));
    // Requesting just makes the move pending; nothing is moved until it is confirmed.
    added.requestTrashDirectory();
    ASSERT_TRUE(added.hasPendingTrash());
    added.confirmTrash();
    // Two separate ends are awaited: the application model finishes its move, and the review
    // window, told of the change, drops from three groups to one.
    ASSERT_TRUE(test::waitUntil([&] { return !application->isMovingToTrash() && model->groups()->size() == 1; }));
    EXPECT_FALSE(application->errorMessage().has_value()) << application->errorMessage().value_or("");
    EXPECT_FALSE(fs::exists(dir.path() / "inbox/one.mp4"));
    EXPECT_FALSE(fs::exists(dir.path() / "inbox/two.mp4"));

    // The review window lists only the events' files that are still there, focused on what remains.
    EXPECT_EQ(idsOf(*model->allAssets()), (std::vector<std::string>{"n3", "m3"}));
    EXPECT_EQ(model->allDecisions()->size(), 1U);
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"n3"});
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(model->groups()->front().id));
    // The keepers of the groups that left are dropped too, so no choice refers to a file that is
    // no longer listed.
    EXPECT_EQ(model->manualKeeperAssetIDs(), Ids{"m3"});
    EXPECT_EQ(model->incomingReviewRequest(), std::optional<IncomingReviewRequest>(request));

    // Its Move to Trash moves what is selected without stumbling over the files that left.
    ASSERT_NO_FATAL_FAILURE(moveSelectionToTrash());
    ASSERT_TRUE(test::waitUntil([&] { return model->cleanupReport().has_value(); }));
    // Just n3 was left in the selection, so one file moves and n1, already gone, causes no
    // failure.
    EXPECT_EQ(model->cleanupReport()->movedCount, 1);
    EXPECT_FALSE(model->cleanupReport()->failureMessage.has_value()) << *model->cleanupReport()->failureMessage;
    EXPECT_FALSE(model->errorMessage().has_value()) << model->errorMessage().value_or("");
    EXPECT_FALSE(fs::exists(dir.path() / "other/three.mp4"));
    EXPECT_TRUE(fs::exists(dir.path() / "library/three.mp4"));
    // That cleanup is announced the other way: the Added Files window no longer lists the event.
    EXPECT_TRUE(test::waitUntil([&] { return added.shownGroups().empty(); }));
}

// ---- Trash actions -------------------------------------------------------------------------------

TEST_F(ScanViewModelIncomingTest, EachActionMovesItsFileAndRewritesOrDeletesTheEvent) {
    // Worse new file: it is the one to go, and its event goes with it.
    const auto worseNew = event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)});
    // Better new file with two library copies: one copy goes, the event stays with the other.
    const VideoAsset m2a = file("m2a", "library/two-a.mp4");
    const VideoAsset m2b = file("m2b", "library/two-b.mp4");
    // The new file has more pixels than both library copies, so it is the keeper and both copies
    // are advised for the Trash.
    const auto twoCopies = event("e2", file("n2", "inbox/two.mp4", true), {m2a, m2b});
    // Better new file with one library copy: the copy goes and no duplicate is left.
    const auto oneCopy = event("e3", file("n3", "inbox/three.mp4", true), {file("m3", "library/three.mp4")});
    for (const auto& e : {worseNew, twoCopies, oneCopy}) store().saveIncomingDuplicateEvent(e);

    act([&] { model->moveRecommendedIncomingDuplicatesToTrash(worseNew); });
    EXPECT_FALSE(model->errorMessage().has_value()) << model->errorMessage().value_or("");
    EXPECT_TRUE(trashed("one.mp4"));
    EXPECT_TRUE(fs::exists(dir.path() / "library/one.mp4"));
    EXPECT_FALSE(stored("e1").has_value());

    act([&] { model->moveIncomingAssetToTrash(m2a, twoCopies); });
    EXPECT_FALSE(model->errorMessage().has_value()) << model->errorMessage().value_or("");
    EXPECT_TRUE(trashed("two-a.mp4"));
    EXPECT_TRUE(fs::exists(dir.path() / "library/two-b.mp4"));
    const auto rewritten = stored("e2");
    ASSERT_TRUE(rewritten.has_value());
    // With m2a gone the event is rewritten around what is left: one match, one decision and one
    // Trash recommendation, all for m2b. It counts as reviewed, while the keeper and the creation
    // time stay as they were.
    EXPECT_EQ(idsOf(rewritten->matchedAssets), std::vector<std::string>{"m2b"});
    ASSERT_EQ(rewritten->decisions.size(), 1U);
    EXPECT_EQ(rewritten->decisions[0].rightAssetID, "m2b");
    EXPECT_EQ(rewritten->reviewState, IncomingReviewState::reviewed);
    EXPECT_EQ(rewritten->recommendedKeepAssetID, std::optional<std::string>("n2"));
    EXPECT_EQ(rewritten->recommendedTrashAssetIDs, Ids{"m2b"});
    EXPECT_EQ(rewritten->createdAt, twoCopies.createdAt);

    act([&] { model->moveRecommendedIncomingDuplicatesToTrash(oneCopy); });
    EXPECT_TRUE(trashed("three.mp4"));
    // The new file and its library copy share the name three.mp4, so this check tells which of the
    // two went to the Trash.
    EXPECT_TRUE(fs::exists(dir.path() / "inbox/three.mp4"));
    EXPECT_FALSE(stored("e3").has_value());

    // The mirror was refreshed after each action.
    std::vector<std::string> mirrored;
    // Reads the model's own list and not the store. Of the three events, e2 alone still has a
    // duplicate.
    for (const auto& e : model->incomingDuplicateEvents()) mirrored.push_back(e.id);
    EXPECT_EQ(mirrored, std::vector<std::string>{"e2"});
}

TEST_F(ScanViewModelIncomingTest, UnsafeRequestsAreRefusedWithTheirTextsAndMoveNothing) {
    const VideoAsset keeper = file("m1", "library/one.mp4", true);
    const auto worseNew = event("e1", file("n1", "inbox/one.mp4"), {keeper});
    // Same files and keeper as the first event, but with no copy advised for the Trash.
    auto noAdvice = worseNew;
    noAdvice.recommendedTrashAssetIDs.clear();
    // In one folder: the first event would move its new file, but the second event keeps that file;
    // the second event's own new file is protected.
    const VideoAsset kept = file("n2", "inbox/kept.mp4");
    const auto keepsIt = event("e2", kept, {file("m2", "library/two.mp4", true)});
    // At 320x180 this file is worse than the 640x360 of the kept file, so its event keeps n2
    // although e2 advises moving n2 to the Trash. The conflict has to be settled in favour of
    // keeping.
    VideoAsset guarded = test::AssetBuilder("n3", (dir.path() / "inbox/three.mp4").string())
                             .size(100).resolution(320, 180).protectedFlag();
    // Written here because this asset does not come from the file helper; the last loop checks
    // that the file still exists.
    std::ofstream(guarded.url.fsPath()) << "video n3";
    const auto other = event("e3", guarded, {kept});
    struct Case {
        const char* name;
        std::function<void()> action;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"no safe recommendation", [&] { model->moveRecommendedIncomingDuplicatesToTrash(noAdvice); },
         "Veradon has no safe automatic Trash recommendation for this duplicate. Review the full group before "
         "deleting a copy."},
        {"the keeper", [&] { model->moveIncomingAssetToTrash(keeper, worseNew); },
         "Veradon recommends keeping one.mp4. Open the full duplicate group before deleting this copy."},
        {"a copy the event does not name", [&] { model->moveIncomingAssetToTrash(kept, worseNew); },
         "Veradon recommends keeping kept.mp4. Open the full duplicate group before deleting this copy."},
        {"a folder whose only new file another event keeps", [&] { model->moveIncomingNewAssetsToTrash({keepsIt, other}); },
         "None of the listed new files is a safe Trash recommendation. Recommended keepers were left untouched."},
        {"a whole folder", [&] { model->moveIncomingFolderToTrash(worseNew); },
         "Open the duplicate group to select individual files. Incremental results do not cover the entire folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the text of the previous case, so that the message checked below was set by this
        // action.
        model->dismissError();
        c.action();
        // Checked without waiting: these refusals happen inside the call and never raise the
        // moving flag.
        EXPECT_FALSE(model->isMovingToTrash());
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(c.message));
    }
    for (const auto* path : {"library/one.mp4", "inbox/one.mp4", "inbox/kept.mp4", "inbox/three.mp4"}) {
        EXPECT_TRUE(fs::exists(dir.path() / path)) << path;
    }
}

// A refused move leaves the duplicate as it was: unread, its files listed, and the notification the
// agent owes for it still pending.
TEST_F(ScanViewModelIncomingTest, ARefusedMoveLeavesTheEventUnreadWithItsNotificationPending) {
    struct Case {
        const char* name;
        bool secondLibraryCopy;
        std::function<void(VideoAsset& newAsset, VideoAsset& keeper)> spoil;
        std::string message; // empty: the file moves
    };
    // A move needs proof that another copy stays, and that proof is a kept copy whose scan-time
    // identity still matches the disk. The first two cases take it away from the only library
    // copy, the third takes the identity of the file to move, and the last leaves a second copy
    // that supplies the proof.
    const std::vector<Case> cases = {
        {"the kept library copy changed on disk", false,
         [](VideoAsset&, VideoAsset& keeper) { std::ofstream(keeper.url.fsPath()) << "edited since, and longer"; },
         TrashError::retainedCopyUnavailable().what()},
        {"the only kept copy has no scan-time identity, so none is known to stay", false,
         [](VideoAsset&, VideoAsset& keeper) { keeper.fileIdentitySnapshot.reset(); },
         TrashError::retainedCopyUnavailable().what()},
        {"the file to move has no scan-time identity", false,
         [](VideoAsset& newAsset, VideoAsset&) { newAsset.fileIdentitySnapshot.reset(); }, "scan identity"},
        {"a kept copy without identity is left out while another proves a copy stays", true,
         [](VideoAsset&, VideoAsset& keeper) { keeper.fileIdentitySnapshot.reset(); }, ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(++n);
        // The Trash is the test program's: a name no other test (or run) used.
        const std::string name = "clip" + tag + "-" + dir.path().filename().string() + ".mp4";
        VideoAsset newAsset = file("n" + tag, "inbox/" + name);
        VideoAsset keeper = file("k" + tag, "library/" + name, true);
        std::vector<VideoAsset> matched = {keeper};
        if (c.secondLibraryCopy) matched.push_back(file("s" + tag, "library/second-" + name));
        // Changes the entry in the vector, not the local keeper, and does so before the event is
        // built, so the stored event carries the missing identity. In the first case the file on
        // disk changes and the asset keeps its old snapshot.
        c.spoil(newAsset, matched[0]);
        const auto e = event("e" + tag, newAsset, matched);
        store().saveIncomingDuplicateEvent(e);
        // Leaves exactly one owed notification, that of this event, so the date asked for at the
        // end can come from no other.
        SQLiteDatabase(databasePath()).execute("DELETE FROM monitor_outbox; INSERT INTO monitor_outbox(event_id,enqueued_at) "
                                               "VALUES('" + e.id + "',1);");
        model->dismissError();
        act([&] { model->moveIncomingAssetToTrash(newAsset, e); });
        if (c.message.empty()) {
            EXPECT_FALSE(model->errorMessage().has_value()) << model->errorMessage().value_or("");
            EXPECT_TRUE(trashed(name));
            // The last copy that could be called a duplicate is resolved with the move, so the
            // event is deleted and not rewritten.
            EXPECT_FALSE(stored(e.id).has_value());
            continue;
        }
        EXPECT_FALSE(trashed(name));
        EXPECT_TRUE(fs::exists(newAsset.url.fsPath()));
        // "scan identity" is a marker in the table. The real text depends on the file's URL, which
        // is known only inside the loop.
        const std::string expected = c.message == "scan identity"
                                         ? std::string(TrashError::scanIdentityUnavailable(newAsset.url).what())
                                         : c.message;
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(expected));
        const auto after = stored(e.id);
        ASSERT_TRUE(after.has_value());
        EXPECT_EQ(after->reviewState, IncomingReviewState::unread);
        // The refused move must not have removed a file from the event, neither the new one nor a
        // match.
        EXPECT_EQ(idsOf(after->allAssets()), idsOf(e.allAssets()));
        EXPECT_TRUE(store().nextNotificationDate().has_value()) << "the notification is still owed";
    }
}

TEST_F(ScanViewModelIncomingTest, AFolderMoveThatStopsPartWayReconcilesWhatMovedAndLeavesTheRestUnread) {
    struct Case {
        const char* name;
        bool unavailable;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"the second file fails", false, "The disk refused the second file."},
        {"the Trash is unavailable for the second file", true,
         "The Trash is unavailable for this unit. Open the full duplicate group to choose a NAS Recycle Bin or "
         "a collection folder."},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each round keeps the files left over from the first one out of the second.
        const std::string folder = "inbox/round" + std::to_string(++round) + "/";
        // Shared with the lambda, which is stored in the fixture and outlives this round's local
        // variables.
        auto refusing = std::make_shared<std::string>((dir.path() / (folder + "b.mp4")).string());
        trashItem = [refusing, c](const FileURL& url) -> std::optional<FileURL> {
            // The first file goes to the real Trash and the second one throws. With the flag for
            // an unavailable Trash set, the user sees the model's own advice in place of the
            // error's message.
            if (url.path() == *refusing) throw TrashOperationError("The disk refused the second file.", 0, c.unavailable);
            FreedesktopTrash::moveToTrash(url.fsPath());
            return std::nullopt;
        };
        // Made after trashItem is replaced, so that this round's model gets the new function.
        model = makeModel();
        std::vector<IncomingDuplicateEvent> events;
        for (const auto* name : {"a", "b", "c"}) {
            const std::string id = std::to_string(round) + name;
            events.push_back(event("e" + id, file("n" + id, folder + name + ".mp4"),
                                   {file("m" + id, "library/" + id + ".mp4", true)}));
            store().saveIncomingDuplicateEvent(events.back());
        }
        act([&] { model->moveIncomingNewAssetsToTrash(events); });
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(c.message));
        EXPECT_FALSE(fs::exists(dir.path() / (folder + "a.mp4")));
        EXPECT_TRUE(fs::exists(dir.path() / (folder + "b.mp4")));
        // Nothing would have refused the third file; that it is still there shows that the run
        // stops at the first failure.
        EXPECT_TRUE(fs::exists(dir.path() / (folder + "c.mp4")));
        EXPECT_FALSE(stored(events[0].id).has_value());
        // The file that failed and the one never tried are treated alike: both events stay unread
        // with all their files, while the first event is deleted.
        for (std::size_t i : {1U, 2U}) {
            const auto after = stored(events[i].id);
            ASSERT_TRUE(after.has_value());
            EXPECT_EQ(after->reviewState, IncomingReviewState::unread);
            EXPECT_EQ(idsOf(after->allAssets()), idsOf(events[i].allAssets()));
        }
    }
}

// Two duplicates arrive in one folder and the user removes one of them (a2) with a file manager
// before acting in the review: its event is resolved as its Trash move would resolve it, whatever
// the action, and the action goes ahead for the rest; a refused move of the rest leaves it as it was.
TEST_F(ScanViewModelIncomingTest, AnArrivalTheUserAlreadyRemovedIsResolvedAndTheRestOfTheActionGoesAhead) {
    enum class Action { trashItsNewFile, trashTheFolder, leaveUnchanged };
    const auto deleted = [](const fs::path& path) { fs::remove(path); };
    const auto movedElsewhere = [this](const fs::path& path) {
        fs::create_directories(dir.path() / "elsewhere");
        // The folder's name goes in front of the file's, as in "round2-..." followed by "a2.mp4",
        // so that files from several rounds do not overwrite each other.
        fs::rename(path, dir.path() / "elsewhere" / (path.parent_path().filename().string() + path.filename().string()));
    };
    const struct {
        const char* name;
        std::function<void(const fs::path&)> remove;
        bool otherKeeperChanged;
        Action action;
        std::string message; // empty: none
        std::optional<IncomingReviewState> other; // a1's event after the action; nothing: deleted
    } cases[] = {
        {"deleted; Move new file to Trash on it", deleted, false, Action::trashItsNewFile, "", IncomingReviewState::unread},
        {"moved elsewhere; Move new file to Trash on it", movedElsewhere, false, Action::trashItsNewFile, "",
         IncomingReviewState::unread},
        {"deleted; the folder's action", deleted, false, Action::trashTheFolder, "", std::nullopt},
        {"moved elsewhere; the folder's action", movedElsewhere, false, Action::trashTheFolder, "", std::nullopt},
        {"deleted; the folder's action, refused for the file that is there", deleted, true, Action::trashTheFolder,
         TrashError::retainedCopyUnavailable().what(), IncomingReviewState::unread},
        {"deleted; Leave These Copies Unchanged", deleted, false, Action::leaveUnchanged, "", IncomingReviewState::ignored},
    };
    // One application model and controller serve all the rounds, so the error is dismissed in each
    // of them before the action.
    auto application = makeModel(true, ScanViewModelRole::applicationRuntime);
    IncomingReviewController added;
    added.setViewModel(application.get());
    // The ids of the events the Added Files window lists for a folder.
    const auto listed = [&](const fs::path& folder) {
        Ids ids;
        for (const auto& group : added.shownGroups()) {
            // Events left unread by earlier rounds are still listed under their own folders and
            // must not count here.
            if (group.folderPath != folder.string()) continue;
            for (const auto& e : group.events) ids.insert(e.id);
        }
        return ids;
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tag = std::to_string(++round);
        // The round and the test directory's name keep the folders apart from those of other
        // rounds and runs.
        const std::string folder = "inbox/round" + tag + "-" + dir.path().filename().string();
        VideoAsset keeper = file("m1-" + tag, "library/a1-" + tag + ".mp4", true);
        const auto one = event("e1-" + tag, file("n1-" + tag, folder + "/a1.mp4"), {keeper});
        const auto two = event("e2-" + tag, file("n2-" + tag, folder + "/a2.mp4"), {file("m2-" + tag, "library/a2-" + tag + ".mp4", true)});
        const auto request = storeBatch({one, two});
        added.refresh();
        // The window must list both events before the file is removed, so that the action starts
        // from a list that still offers the missing file.
        ASSERT_TRUE(test::waitUntil([&] { return listed(dir.path() / folder) == Ids{one.id, two.id}; }));

        c.remove(two.newAsset.url.fsPath());
        // Rewriting the kept copy makes its captured identity stale, so the move of a1 is refused
        // while a2's event still has to be resolved.
        if (c.otherKeeperChanged) std::ofstream(keeper.url.fsPath()) << "edited since, and longer";
        application->dismissError();
        switch (c.action) {
        case Action::trashItsNewFile:
        case Action::trashTheFolder:
            added.chooseDirectory(QString::fromStdString((dir.path() / folder).string()));
            if (c.action == Action::trashItsNewFile) {
                // Aimed at the file that is already gone: its event is resolved and the other
                // arrival is left unread.
                added.requestTrashNewFile(QString::fromStdString(two.id));
            } else {
                added.requestTrashDirectory();
            }
            ASSERT_TRUE(added.hasPendingTrash());
            added.confirmTrash();
            ASSERT_TRUE(test::waitUntil([&] { return !application->isMovingToTrash(); }));
            break;
        case Action::leaveUnchanged:
            // Leaving the copies unchanged is done from a review window, so this case needs a
            // model with the batch loaded and not the application's one.
            model = makeModel();
            load(request);
            model->leaveIncomingReviewUnchanged();
            ASSERT_TRUE(test::waitUntil([&] { return !stored(two.id).has_value(); }));
            // The review window lets go of the file that is gone, and keeps the other.
            ASSERT_TRUE(test::waitUntil([&] { return model->groups()->size() == 1; }));
            // The group that remains is a1 with its library copy; a2's library copy leaves the
            // list together with its event.
            EXPECT_EQ(idsOf(model->groups()->front().assets), (std::vector<std::string>{"n1-" + tag, "m1-" + tag}));
            EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
            added.refresh();
            break;
        }
        // An arrival that has gone missing is not an error. A text is expected only where the move
        // of a1 is refused.
        EXPECT_EQ(application->errorMessage().value_or(""), c.message);
        EXPECT_FALSE(stored(two.id).has_value()) << "the arrival that is gone is resolved";
        const auto after = stored(one.id);
        // Turns a deleted event into an empty value, so that one comparison covers both a
        // remaining state and a deletion.
        EXPECT_EQ(after ? std::optional(after->reviewState) : std::nullopt, c.other);
        // The file a1 is on disk exactly when its event is still stored, whether the event is
        // unread or ignored.
        EXPECT_EQ(fs::exists(one.newAsset.url.fsPath()), c.other.has_value()) << "a1 moves unless refused or left";
        EXPECT_TRUE(fs::exists(keeper.url.fsPath()));
        // The Added Files window lists what is left.
        const Ids left = c.other ? Ids{one.id} : Ids{};
        EXPECT_TRUE(test::waitUntil([&] { return listed(dir.path() / folder) == left; }));
    }
}

TEST_F(ScanViewModelIncomingTest, ASecondActionWhileTheFirstWaitsForTheAgentDoesNothing) {
    const auto first = event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)});
    const auto second = event("e2", file("n2", "inbox/two.mp4"), {file("m2", "library/two.mp4", true)});
    for (const auto& e : {first, second}) store().saveIncomingDuplicateEvent(e);
    // Holding the background lease stands for the agent being at work; the model's move has to
    // wait until it is released.
    auto agent = MonitorWorkloadLease::tryBackground(model->databaseURL(), false);
    ASSERT_NE(agent, nullptr);

    model->moveRecommendedIncomingDuplicatesToTrash(first);
    // The flag is up while the move still waits for its turn, and it is what turns the second
    // action away.
    EXPECT_TRUE(model->isMovingToTrash());
    EXPECT_TRUE(model->isCleanupOperationInProgress());
    model->moveRecommendedIncomingDuplicatesToTrash(second);
    // Time in which a move that ignored the lease would have happened.
    test::spin(std::chrono::milliseconds(150));
    EXPECT_TRUE(fs::exists(dir.path() / "inbox/one.mp4")) << "nothing moves while the agent holds the work";
    agent.reset();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isMovingToTrash(); }));
    EXPECT_FALSE(fs::exists(dir.path() / "inbox/one.mp4"));
    // The second action was dropped and not queued: after the first has finished, its file is
    // still in place and its event unread.
    EXPECT_TRUE(fs::exists(dir.path() / "inbox/two.mp4"));
    EXPECT_EQ(stored("e2")->reviewState, IncomingReviewState::unread);
    EXPECT_FALSE(model->errorMessage().has_value());
}

TEST_F(ScanViewModelIncomingTest, ACleanupOfTheShownReviewRewritesItsEvents) {
    const auto moving = event("e1", file("n1", "inbox/one.mp4"), {file("m1", "library/one.mp4", true)});
    const auto staying = event("e2", file("n2", "inbox/two.mp4"), {file("m2", "library/two.mp4", true)});
    const auto request = storeBatch({moving, staying});
    load(request);
    // Counting begins after the batch was stored and loaded, so the one notice expected is that of
    // the cleanup.
    test::NotificationCounter changed(DistributedNotificationCenter::shared(), MonitorIPC::changed);
    ASSERT_TRUE(changed.available());
    model->setSelectedAssetIDs({"n1"});
    ASSERT_NO_FATAL_FAILURE(moveSelectionToTrash());
    // The report and the deletion of the event are separate results, and the checks below need
    // both.
    ASSERT_TRUE(test::waitUntil([&] { return model->cleanupReport().has_value() && !stored("e1").has_value(); }));
    EXPECT_EQ(model->cleanupReport()->movedCount, 1);
    EXPECT_TRUE(trashed("one.mp4"));
    // The mirror refresh and the changed notice follow on the main thread.
    EXPECT_TRUE(test::waitUntil([&] { return changed.count() == 1; }));
    // The model's own list has followed the store: e1 is gone and e2 remains.
    EXPECT_EQ(model->incomingDuplicateEvents().size(), 1U);
    EXPECT_EQ(stored("e2")->reviewState, IncomingReviewState::reviewed) << "every event of the review is reconciled";
    EXPECT_FALSE(model->errorMessage().has_value()) << model->errorMessage().value_or("");
}

} // namespace
} // namespace veradon
