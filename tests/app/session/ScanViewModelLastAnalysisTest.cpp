/*
 * Checks how a completed analysis is saved to one file and restored from it by a later
 * ScanViewModel. The fixture gives the fake scan a ready result of three copies; scanToTheEnd
 * publishes it, which sets off a save by the shared LastAnalysisWriter, and restoreInNewModel
 * plays the relaunch. The file and the writer belong to the process, not to a model, so a test
 * must wait for the writer before it reads, deletes or compares the file. Where a test needs to
 * act in the middle of a save, HeldCommits stops the writer just before the rename.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>

#include "app/session/lastanalysis/LastAnalysisWriter.hpp"
#include "app/session/lastanalysis/PersistedAnalysisSnapshot.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/base/Version.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "platform/base/Json.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "support/CapturedLog.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// Start of the log line for a failed restore. Tests count it, also where they expect 0, so it has
// to follow the model's wording: with a stale text those zero counts would pass without checking
// anything.
constexpr const char* kRestoreFailure = "Veradon could not restore the last completed analysis: ";

// Holds the process's last-analysis writer before it renames a save into place.
class HeldCommits {
public:
    // Waits for earlier saves before it sets the hook, so that the first arrival counted is a save
    // begun under this object.
    HeldCommits() {
        ScanViewModel::waitForLastAnalysisWrites();
        LastAnalysisWriter::shared()->beforeCommit = [this] {
            // The hook runs on the writer's side while the test goes on, so both meet through this
            // mutex. The wait below gives the mutex up, which lets waitForArrival and release take
            // it while the save is held.
            std::unique_lock lock(mutex_);
            ++arrivals_;
            changed_.notify_all();
            changed_.wait(lock, [&] { return released_; });
        };
    }
    // The order matters: waiting for the writer before releasing it would hang on the held save,
    // and the hook captures this object, so it must be gone before the members are.
    ~HeldCommits() {
        release();
        ScanViewModel::waitForLastAnalysisWrites();
        LastAnalysisWriter::shared()->beforeCommit = {};
    }
    // Returns false if no save got here within kPatience. The arrival count is not lowered again,
    // so a save that arrived before this call is seen too.
    bool waitForArrival() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, test::kPatience, [&] { return arrivals_ > 0; });
    }
    // May be called more than once, as the destructor releases again after a test did. The flag
    // stays set, so later saves pass the hook without stopping.
    void release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int arrivals_ = 0;
    bool released_ = false;
};

// A completed result over real files: a in keep/, b and c in copies/, byte-identical copies.
class ScanViewModelLastAnalysisTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        // A save left over from an earlier test could otherwise land after the removal below and
        // be taken for this test's own.
        ScanViewModel::waitForLastAnalysisWrites();
        fs::remove_all(file());
        root = dir.path() / "library";
        folders->add(root);
        for (const char* name : {"keep/a.mp4", "copies/b.mp4", "copies/c.mp4"}) dir.write(std::string("library/") + name, name);
        scan.result.assets = {test::AssetBuilder("a", (root / "keep/a.mp4").string()).size(100),
                              test::AssetBuilder("b", (root / "copies/b.mp4").string()).size(90),
                              test::AssetBuilder("c", (root / "copies/c.mp4").string()).size(80)};
        // The equal hash is what marks the three as exact copies; on disk each file holds just its
        // own name as text. The identity snapshot is captured from the files written above, so it
        // has to come after them.
        for (auto& asset : scan.result.assets) {
            asset.exactHash = "same bytes";
            asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        }
        // Both decisions hang on a: b and c are tied to each other only through it. Without b one
        // decision is left and a and c still form a group, which later tests rely on.
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("a", "c", MatchKind::exact)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy())
                                 .groups(scan.result.assets, scan.result.decisions);
        scan.result.progress.discoveredVideos = 3;
        scan.result.progress.analyzedVideos = 3;
        scan.result.progress.phase = ScanPhase::verifyMatches;
    }
    // The model goes first so that it starts no new work, then its background work and the writer
    // run dry, and only then is the file removed. In another order a late save could put the file
    // back for the next test.
    void TearDown() override {
        model.reset();
        BackgroundActivity::waitForIdle(test::kPatience);
        ScanViewModel::waitForLastAnalysisWrites();
        fs::remove_all(file());
        SessionTest::TearDown();
    }
    static fs::path file() { return ScanViewModel::lastCompletedAnalysisURL(); }
    // Reads the file only after pending writes have ended, so the document is that of the newest
    // save.
    static Json savedDocument() {
        ScanViewModel::waitForLastAnalysisWrites();
        return json::parse(test::readFile(file()));
    }
    // A timeout here ends only this helper: the assertion returns from it, and the calling test
    // carries on with its next line.
    void scanToTheEnd() {
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    }
    // Runs the restore of a new model to its end; the fractions the model published on the way.
    // Outside test mode the model reads the protected folders and mirrors the folder list.
    std::vector<double> restoreInNewModel(bool testMode = true) {
        // The new model is built before the assignment destroys the old one, so the two overlap
        // for a moment. A test that wants a clean relaunch resets the model first.
        model = makeModel(testMode);
        std::vector<double> fractions;
        QObject::connect(model.get(), &ScanViewModel::operationProgressChanged,
                         [&] { fractions.push_back(model->lastAnalysisRestoreProgress()); });
        bool done = false;
        model->restoreLastCompletedAnalysisOnLaunch([&] { done = true; });
        EXPECT_TRUE(test::waitUntil([&] { return done; }));
        EXPECT_FALSE(model->isRestoringLastAnalysis());
        return fractions;
    }
    // The asset of that id as the shown groups hold it.
    VideoAsset shownAsset(const std::string& id) const {
        for (const auto& group : *model->groups()) {
            for (const auto& asset : group.assets) {
                if (asset.id == id) return asset;
            }
        }
        // Records the failure without ending the test; the caller goes on with an empty asset.
        ADD_FAILURE() << id << " is in no group";
        return {};
    }
    static Ids ids(const std::vector<VideoAsset>& assets) {
        Ids result;
        for (const auto& asset : assets) result.insert(asset.id);
        return result;
    }

    fs::path root;
    std::unique_ptr<ScanViewModel> model;
};

TEST_F(ScanViewModelLastAnalysisTest, AScanIsSavedAndANewModelRestoresItWithItsKeeperChoice) {
    model = makeModel();
    scanToTheEnd();
    Json document = savedDocument();
    // Three files and the two decisions a-b and a-c, just as SetUp made them.
    EXPECT_EQ(document["assets"].size(), 3U);
    EXPECT_EQ(document["decisions"].size(), 2U);
    EXPECT_EQ(document["progress"]["discoveredVideos"], 3);
    EXPECT_EQ(document["appVersion"], appVersionString());
    EXPECT_EQ(document["manualKeeperAssetIDs"], Json::array());

    // A keeper chosen by hand is saved too.
    model->makeKeeper(shownAsset("c"));
    // No second scan ran: choosing the keeper alone wrote the file anew.
    document = savedDocument();
    EXPECT_EQ(document["manualKeeperAssetIDs"], Json::array({"c"}));
    const std::string saved = test::readFile(file());

    // Relaunch: a new model on the same container.
    model.reset();
    model = makeModel();
    // Building a model loads nothing; the result comes back only through the restore call below.
    EXPECT_FALSE(model->hasCompletedScan());
    bool done = false;
    model->restoreLastCompletedAnalysisOnLaunch([&] { done = true; });
    // The state is set before the call returns, so an archive operation or an update installation
    // cannot slip in between the request and the first work on it.
    EXPECT_TRUE(model->isRestoringLastAnalysis());
    EXPECT_TRUE(model->isScanArchiveOperationInProgress());
    EXPECT_TRUE(model->blocksUpdateInstallation());
    EXPECT_DOUBLE_EQ(model->lastAnalysisRestoreProgress(), 0.01);
    ASSERT_TRUE(test::waitUntil([&] { return done; }));

    EXPECT_FALSE(model->isRestoringLastAnalysis());
    EXPECT_DOUBLE_EQ(model->lastAnalysisRestoreProgress(), 1.0);
    EXPECT_TRUE(model->hasCompletedScan());
    EXPECT_EQ(ids(*model->allAssets()), (Ids{"a", "b", "c"}));
    EXPECT_EQ(model->allDecisions()->size(), 2U);
    ASSERT_EQ(model->groups()->size(), 1U);
    // The assets were saved with sizes 100, 90 and 80 for a, b and c; c is the keeper because it
    // was chosen by hand, and that choice outlives the relaunch.
    EXPECT_EQ(model->groups()->front().suggestedKeepAssetID, std::optional<std::string>("c"));
    EXPECT_EQ(model->manualKeeperAssetIDs(), Ids{"c"});
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(model->groups()->front().id));
    EXPECT_FALSE(model->selectedAssetIDs().contains("c"));
    EXPECT_EQ(model->progress().discoveredVideos, 3);
    EXPECT_EQ(model->progress().phase, std::optional<ScanPhase>(ScanPhase::verifyMatches));
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    EXPECT_FALSE(model->resultRows().empty());
    EXPECT_EQ(test::readFile(file()), saved); // reading never changes the file

    // Once per model.
    done = false;
    // The second request calls back before it returns, as no event loop runs between this line and
    // the check.
    model->restoreLastCompletedAnalysisOnLaunch([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->isRestoringLastAnalysis());
}

TEST_F(ScanViewModelLastAnalysisTest, ARestoreAskedDuringAScanGivesUpForGood) {
    model = makeModel();
    scanToTheEnd();
    ScanViewModel::waitForLastAnalysisWrites();
    // This model starts with a saved file in place, so there is something it could restore.
    model = makeModel();
    // Keeps the scan running until release, so that the restore is certain to be asked in the
    // middle of it.
    scan.holdAtEnd = true;
    model->startScan();
    bool done = false;
    model->restoreLastCompletedAnalysisOnLaunch([&] { done = true; });
    EXPECT_TRUE(done);
    EXPECT_FALSE(model->isRestoringLastAnalysis());
    model->stopScan();
    scan.release();
    // The second request must come when the scan has really ended; otherwise it would only repeat
    // the case above.
    ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));

    done = false;
    model->restoreLastCompletedAnalysisOnLaunch([&] { done = true; });
    EXPECT_TRUE(done);
    // The refused request used up this model's one restore. The file stays, so another model can
    // still load it.
    EXPECT_FALSE(model->hasCompletedScan());
    EXPECT_TRUE(fs::exists(file()));
}

TEST_F(ScanViewModelLastAnalysisTest, ADamagedOrEmptyFileIsDeletedAndAnUnreadableOneKept) {
    struct Case {
        const char* name;
        std::function<void()> make;
        bool kept;
        long logged;
    };
    // A valid document without files, changed by each case.
    const auto emptyDocument = [] {
        std::string text;
        PersistedAnalysisSnapshot{}.writeJSON([&](std::string_view piece) { text += piece; });
        return json::parse(text);
    };
    const auto writeDocument = [](const Json& document) { std::ofstream(file()) << document.dump(); };
    const std::vector<Case> cases = {
        {"truncated", [] { std::ofstream(file()) << "{\"assets\":[{\"id\":"; }, false, 1},
        {"completedAt a number",
         [&] {
             Json document = emptyDocument();
             // Valid JSON with a wrong type counts as damage, like the cut-off text above: one log
             // line, and the file is deleted.
             document["completedAt"] = 1;
             writeDocument(document);
         },
         false, 1},
        {"no assets",
         [&] {
             Json document = emptyDocument();
             // A null keeper list is accepted, so this document reads well and just has no files.
             // It is deleted too, but without a log line.
             document["manualKeeperAssetIDs"] = nullptr;
             writeDocument(document);
         },
         false, 0},
        {"unreadable (a folder in its place)", [] { fs::create_directories(file()); }, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the case before left, including the folder that stands in the file's
        // place.
        fs::remove_all(file());
        c.make();
        test::CapturedLog log;
        const std::vector<double> fractions = restoreInNewModel();
        EXPECT_EQ(fs::exists(file()), c.kept);
        EXPECT_EQ(log.count(kRestoreFailure), c.logged);
        EXPECT_FALSE(model->hasCompletedScan());
        EXPECT_TRUE(model->groups()->empty());
        EXPECT_LT(model->lastAnalysisRestoreProgress(), 1.0); // keeps its last sampled value
        EXPECT_FALSE(fractions.empty());
    }
}

TEST_F(ScanViewModelLastAnalysisTest, FilesGoneSinceTheSaveDropOutOfTheRestoredGroups) {
    model = makeModel();
    scanToTheEnd();
    ScanViewModel::waitForLastAnalysisWrites();
    // Removed only after the save has ended, so the saved document still lists b.
    fs::remove(root / "copies/b.mp4");
    restoreInNewModel();
    EXPECT_EQ(ids(*model->allAssets()), (Ids{"a", "c"}));
    ASSERT_EQ(model->groups()->size(), 1U);
    EXPECT_EQ(ids(model->groups()->front().assets), (Ids{"a", "c"}));
    EXPECT_EQ(savedDocument()["assets"].size(), 3U); // the file keeps them until the next save
}

TEST_F(ScanViewModelLastAnalysisTest, AFileGoneSinceTheSaveCountsInNoFolderOfTheRestoredResult) {
    // copies/ holds b and c, both copies of a, and other.mp4, a video of its own.
    dir.write("library/copies/other.mp4", "another video");
    // It joins the assets only. With no decision about it, it belongs to no group, and the groups
    // built in SetUp stay right.
    scan.result.assets.push_back(test::AssetBuilder("other", (root / "copies/other.mp4").string()).size(70));
    model = makeModel();
    scanToTheEnd();
    ScanViewModel::waitForLastAnalysisWrites();
    model.reset();
    fs::remove(root / "copies/other.mp4");

    restoreInNewModel(false);
    EXPECT_EQ(ids(*model->allAssets()), (Ids{"a", "b", "c"}));
    model->setSelectedAssetIDs({"b", "c"});
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    const auto& candidates = model->folderCandidates();
    const auto copies = std::find_if(candidates.begin(), candidates.end(),
                                     [](const FolderCleanupCandidate& c) { return c.displayName() == "copies"; });
    ASSERT_NE(copies, candidates.end());
    // Counting the missing other.mp4 would give 3 known videos against 2 selected, and the folder
    // would seem to hold a video that is not being cleaned up.
    EXPECT_EQ(copies->knownVideoCount, 2);
    EXPECT_EQ(copies->selectedKnownVideoCount, 2);
    EXPECT_TRUE(copies->canTrashWholeFolder());
}

TEST_F(ScanViewModelLastAnalysisTest, ARestoreTakesProtectionFromTheProtectedFoldersAsTheyAreNow) {
    // keep/ is protected for the scan, which marks a.mp4 protected, and the save keeps the mark.
    model = makeModel();
    model->protectFolderPath((root / "keep").string());
    // The fake scan does not look at the protected folders, so the mark is set by hand; index 0 is
    // a.
    scan.result.assets[0].isProtected = true;
    scanToTheEnd();
    ASSERT_EQ(savedDocument()["assets"][0]["isProtected"], true);
    // Unprotecting saves nothing: the file still says protected.
    model->unprotectFolder((root / "keep").string());
    model.reset();

    restoreInNewModel(false);
    EXPECT_FALSE(shownAsset("a").isProtected);
    model->setSelectedAssetIDs({"a"});
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    // With the saved mark still in force, a would be counted as skipped and the plan would be
    // empty.
    EXPECT_EQ(model->cleanupPlan().assetIDs, Ids{"a"});
    EXPECT_EQ(model->cleanupPlan().protectedSkippedCount, 0);

    // The whole library protected between two starts: every file below it is protected.
    model->protectFolderPath(root.string());
    // Now the other way round: the file has b and c unprotected, yet the restored assets are
    // protected. The saved mark decides in neither direction.
    restoreInNewModel(false);
    for (const char* id : {"a", "b", "c"}) EXPECT_TRUE(shownAsset(id).isProtected) << id;
}

TEST_F(ScanViewModelLastAnalysisTest, AResetDuringASaveNeverBringsTheFileBack) {
    const std::vector<std::pair<const char*, std::function<void()>>> resets = {
        {"forget folders", [&] { model->forgetAuthorizedFolders(); }},
        {"clear cache",
         [&] {
             bool cleared = false;
             model->clearFingerprintCache([&](std::optional<std::string>) { cleared = true; });
             ASSERT_TRUE(test::waitUntil([&] { return cleared; }));
         }},
    };
    for (const auto& [name, reset] : resets) {
        SCOPED_TRACE(name);
        // Forgetting the folders empties this list, so the next case has to authorize the library
        // again.
        folders->list.clear();
        folders->add(root);
        model = makeModel();
        // Set up before the scan, as the save begins once the scan completes.
        HeldCommits held;
        scanToTheEnd();
        ASSERT_TRUE(held.waitForArrival()); // the scan's save is written and about to be renamed
        reset();
        EXPECT_FALSE(fs::exists(file()));
        held.release();
        ScanViewModel::waitForLastAnalysisWrites();
        // This is the check that counts: the held save has now run to its end and must have
        // dropped its rename. Before the release the file was missing simply because nothing had
        // been renamed yet.
        EXPECT_FALSE(fs::exists(file()));
        model.reset();
        restoreInNewModel();
        EXPECT_FALSE(model->hasCompletedScan());
    }
}

// "New Analysis" while the result is still being saved: the save never lands, so the next launch
// does not bring back the result the user cleared; the update gate is released all the same.
TEST_F(ScanViewModelLastAnalysisTest, ANewAnalysisCancelsTheSaveOfTheClearedResult) {
    model = makeModel();
    {
        HeldCommits held;
        scanToTheEnd();
        ASSERT_TRUE(held.waitForArrival()); // the scan's save is written and about to be renamed
        // Runs while the save is still held; the end of the block then lets the writer go on.
        model->resetForNewAnalysis();
    }
    ScanViewModel::waitForLastAnalysisWrites();
    EXPECT_FALSE(fs::exists(file()));
    ASSERT_TRUE(test::waitUntil([] { return !UpdateInstallationGate::shared().isBusy(); }));
    model.reset();
    restoreInNewModel();
    EXPECT_FALSE(model->hasCompletedScan());
}

TEST_F(ScanViewModelLastAnalysisTest, TheUpdateGateStaysBusyWhileASaveIsWritten) {
    model = makeModel();
    {
        HeldCommits held;
        scanToTheEnd();
        ASSERT_TRUE(held.waitForArrival());
        // The model itself has nothing against an update here; it is the process-wide gate that
        // reports the save.
        EXPECT_FALSE(model->blocksUpdateInstallation());
        EXPECT_TRUE(UpdateInstallationGate::shared().isBusy());
    }
    ASSERT_TRUE(test::waitUntil([] { return !UpdateInstallationGate::shared().isBusy(); }));
}

TEST_F(ScanViewModelLastAnalysisTest, NothingIsSavedForAnIncomingReviewOrWithoutACompletedResult) {
    model = makeModel();
    // The asset comes from the prepared scan result, which this model has not been given yet.
    model->makeKeeper(scan.result.assets[0]); // no result yet
    ScanViewModel::waitForLastAnalysisWrites();
    EXPECT_FALSE(fs::exists(file()));

    scanToTheEnd();
    ScanViewModel::waitForLastAnalysisWrites();
    const std::string saved = test::readFile(file());
    model->setIncomingReviewRequest(IncomingReviewRequest{});
    model->makeKeeper(shownAsset("b"));
    ScanViewModel::waitForLastAnalysisWrites();
    // The keeper was changed under the review request, but the file is the same to the byte.
    EXPECT_EQ(test::readFile(file()), saved);
}

TEST_F(ScanViewModelLastAnalysisTest, ACleanupSavesTheResultWithoutTheMovedFiles) {
    model = makeModel();
    scanToTheEnd();
    model->setSelectedAssetIDs({"b"});
    // A separate flag is needed because a refused preparation also leaves the confirmation empty.
    bool prepared = false;
    std::optional<TrashConfirmation> confirmation;
    model->prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> ready) {
        confirmation = std::move(ready);
        prepared = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return prepared; }));
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    model->moveSelectedToTrash(*confirmation, CleanupDestination::macOSTrash());
    ASSERT_TRUE(test::waitUntil([&] { return model->cleanupReport().has_value() && !model->isMovingToTrash(); }));
    ASSERT_EQ(model->cleanupReport()->movedCount, 1);

    const Json document = savedDocument();
    Ids saved;
    for (const auto& asset : document["assets"]) saved.insert(asset["id"].get<std::string>());
    EXPECT_EQ(saved, (Ids{"a", "c"}));
    // The decision a-b went with b; a-c is left.
    EXPECT_EQ(document["decisions"].size(), 1U);
}

TEST_F(ScanViewModelLastAnalysisTest, AWindowClosedDuringTheRestorePublishesAndLogsNothing) {
    model = makeModel();
    scanToTheEnd();
    ScanViewModel::waitForLastAnalysisWrites();
    const std::string saved = test::readFile(file());
    test::CapturedLog log;
    model = makeModel();
    bool done = false;
    model->restoreLastCompletedAnalysisOnLaunch([&] { done = true; });
    // Destroys the model with its restore still under way.
    model.reset();
    ASSERT_TRUE(BackgroundActivity::waitForIdle(test::kPatience));
    // Background work has ended, but its outcome may still be queued for this thread. Running the
    // event loop gives a late callback or log line the chance to show up before the checks.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_FALSE(done);
    EXPECT_EQ(log.count(kRestoreFailure), 0);
    EXPECT_EQ(test::readFile(file()), saved);
}

} // namespace
} // namespace veradon
