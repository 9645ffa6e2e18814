#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <map>

#include <QObject>

#include "app/session/SessionTestSupport.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "core/model/progress/ScanProgressShare.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/FakeVideoContentExtractor.hpp"
#include "support/FullDiskVfs.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/TempDir.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

ScanProgress progressOf(std::int64_t analyzed, std::string currentFile = {}) {
    ScanProgress progress;
    progress.discoveredVideos = 4;
    progress.analyzedVideos = analyzed;
    progress.currentFile = std::move(currentFile);
    return progress;
}

MatchGroup groupOf(const std::string& id, const std::vector<VideoAsset>& assets) {
    return MatchGroup{id, assets, {test::decision(assets[0].id, assets[1].id, MatchKind::exact)}, assets[0].id};
}

class ScanViewModelScanTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        root = dir.path() / "library";
        fs::create_directories(root);
        folders->add(root);
        a = test::AssetBuilder("a", (root / "a.mp4").string()).size(100);
        b = test::AssetBuilder("b", (root / "b.mp4").string()).size(100);
        c = test::AssetBuilder("c", (root / "c.mp4").string()).size(50);
        d = test::AssetBuilder("d", (root / "d.mp4").string()).size(50);
        const std::vector<FileURL> urls = {a.url, b.url, c.url, d.url};
        scan.events = {
            ScanEvent{ScanEvent::PhaseStarted{ScanPhase::indexLibrary, progressOf(0)}},
            ScanEvent{ScanEvent::Discovered{urls, progressOf(0)}},
            ScanEvent{ScanEvent::MetadataChecked{a, progressOf(1, "a.mp4")}},
            ScanEvent{ScanEvent::MetadataChecked{b, progressOf(2, "b.mp4")}},
            ScanEvent{ScanEvent::GroupBuilt{groupOf("g1", {a, b}), progressOf(2)}},
        };
        scan.result.assets = {a, b, c, d};
        scan.result.groups = {groupOf("g1", {a, b}), groupOf("g2", {c, d})};
        scan.result.progress = progressOf(4, "done");
    }

    std::string runStatus(const std::string& id) {
        SQLiteDatabase db(databasePath());
        return test::valueOf(db, "SELECT status FROM scan_runs WHERE id = '" + id + "'");
    }
    std::vector<std::string> runIDs() {
        SQLiteDatabase db(databasePath());
        return test::rowsOf(db, "SELECT id FROM scan_runs ORDER BY started_at");
    }

    fs::path root;
    VideoAsset a, b, c, d;
};

TEST_F(ScanViewModelScanTest, AScanPausesResumesAndStopsUnderTheLeaseKeepingItsGroups) {
    scan.holdAtEnd = true;
    auto model = makeModel();
    std::vector<std::string> shownFiles;
    QObject::connect(model.get(), &ScanViewModel::progressChanged,
                     [&] { shownFiles.push_back(model->progress().currentFile); });

    model->startScan();
    ASSERT_TRUE(model->isScanning());
    EXPECT_TRUE(UpdateInstallationGate::shared().isBusy());
    model->startScan(); // a second start while scanning does nothing
    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0 && model->groups()->size() == 1; }));
    // The lease's lock files are held while the scan runs.
    EXPECT_TRUE(MonitorWorkloadLease::isForegroundRequestPending(databasePath()));

    model->toggleScanPlayback();
    EXPECT_TRUE(model->isPaused());
    EXPECT_EQ(model->progress().currentFile, "Paused");
    // The scan thread comes to the gate and stays there. One pass may still follow: an arrival that
    // read the gate just before the pause took effect; the next arrival waits.
    ASSERT_TRUE(test::waitUntil([&] { return scan.gateArrivals > scan.gatePasses; }));
    const int passesWhilePaused = scan.gatePasses;
    test::spin(std::chrono::milliseconds(300)); // a window in which a stream of passes would show
    EXPECT_LE(scan.gatePasses, passesWhilePaused + 1);
    EXPECT_TRUE(test::waitUntil([&] { return scan.gateArrivals == scan.gatePasses + 1; })); // waiting at the gate
    EXPECT_EQ(std::count(shownFiles.begin(), shownFiles.end(), "Paused"), 1);

    model->toggleScanPlayback();
    EXPECT_FALSE(model->isPaused());
    EXPECT_EQ(model->progress().currentFile, "Resuming scan");
    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > passesWhilePaused; }));

    const auto runID = runIDs().at(0);
    model->stopScan();
    EXPECT_FALSE(model->isScanning());
    EXPECT_FALSE(model->hasCompletedScan());
    EXPECT_EQ(model->progress().currentFile, "Scan stopped");
    EXPECT_FALSE(model->progress().activeFiles.has_value());
    EXPECT_EQ(model->groups()->size(), 1U); // groups built so far stay shown
    ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
    model->waitForDatabaseWrites();
    EXPECT_EQ(runStatus(runID), "cancelled");
    ASSERT_TRUE(test::waitUntil([&] { return !MonitorWorkloadLease::isForegroundRequestPending(databasePath()); }));
    EXPECT_FALSE(UpdateInstallationGate::shared().isBusy());
    // The stopped run's result never arrives.
    test::spin(std::chrono::milliseconds(50));
    EXPECT_EQ(model->groups()->size(), 1U);
}

TEST_F(ScanViewModelScanTest, ACompletedScanShowsItsResultClosesTheRunAndFocusesTheFirstGroup) {
    auto model = makeModel();
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
    EXPECT_FALSE(model->isScanning());
    EXPECT_EQ(model->groups()->size(), 2U);
    EXPECT_EQ(model->allAssets()->size(), 4U);
    EXPECT_EQ(model->progress().currentFile, "done");
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>("g1"));
    model->waitForDatabaseWrites();
    EXPECT_EQ(runStatus(runIDs().at(0)), "completed");
    SQLiteDatabase db(databasePath());
    // Every file stage the events reported landed: metadata and grouped for a and b.
    EXPECT_EQ(test::rowsOf(db, "SELECT stage FROM scan_items ORDER BY path, stage"),
              (std::vector<std::string>{"grouped", "metadata", "grouped", "metadata"}));
    ASSERT_TRUE(test::waitUntil([&] { return model->cleanupResultsRevision() > 0 && !model->isPreparingResultViews(); }));
    EXPECT_EQ(model->resultRows().size(), 4U);
}

// A slow scan hands its reports over one at a time, of every kind: its phases, the discovery, each
// file and, at its end, the groups it built (which all carry the same progress). The views hear of
// them on the animation beat only, at most once an interval of the session's clock: while that
// clock stands still, nothing after the run's start reaches them, however many reports come; as it
// moves (a quarter second at each look here), each moment brings at most one change of the
// progress and one of the groups, and the newest report and every group show although no report
// follows them.
TEST_F(ScanViewModelScanTest, ReportsOfEveryKindReachTheViewsOnlyOnTheBeat) {
    constexpr int kGroups = 40;
    ScanProgress indexing = progressOf(0, "Finding videos");
    ScanProgress finding = progressOf(2, "b.mp4");
    finding.phase = ScanPhase::findDuplicates;
    ScanProgress built = finding;
    built.probableGroups = kGroups;
    built.currentFile = "Built duplicate groups";
    scan.events = {ScanEvent{ScanEvent::PhaseStarted{ScanPhase::indexLibrary, indexing}},
                   ScanEvent{ScanEvent::Discovered{{a.url, b.url, c.url, d.url}, progressOf(0)}},
                   ScanEvent{ScanEvent::MetadataChecked{a, progressOf(1, "a.mp4")}},
                   ScanEvent{ScanEvent::MetadataChecked{b, progressOf(2, "b.mp4")}},
                   ScanEvent{ScanEvent::PhaseFinished{ScanPhase::indexLibrary, progressOf(2, "b.mp4")}},
                   ScanEvent{ScanEvent::PhaseStarted{ScanPhase::findDuplicates, finding}}};
    for (int i = 0; i < kGroups; ++i) {
        scan.events.push_back(ScanEvent{ScanEvent::GroupBuilt{groupOf("g" + std::to_string(i), {a, b}), built}});
    }
    scan.events.push_back(ScanEvent{ScanEvent::PhaseFinished{ScanPhase::findDuplicates, built}});
    scan.holdAtEnd = true;

    ScanViewModelEnvironment env = environment();
    env.eventChannelCapacity = 1; // every report handed over on its own
    const auto now = std::make_shared<std::atomic<std::int64_t>>(0); // milliseconds on the session's clock
    env.clock = [now] { return std::chrono::steady_clock::time_point{} + std::chrono::hours(1) + std::chrono::milliseconds(now->load()); };
    auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), std::move(env));
    // The changes the views heard of after the run's start, by the session's time they came at.
    std::map<std::int64_t, int> progressChanges;
    std::map<std::int64_t, int> groupChanges;
    QObject::connect(model.get(), &ScanViewModel::progressChanged, [&] { ++progressChanges[now->load()]; });
    QObject::connect(model.get(), &ScanViewModel::groupsChanged, [&] { ++groupChanges[now->load()]; });
    model->startScan();
    ASSERT_TRUE(model->isScanning());
    progressChanges.clear();
    groupChanges.clear();

    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0; })); // every report handed over
    EXPECT_TRUE(progressChanges.empty());
    EXPECT_TRUE(groupChanges.empty());
    EXPECT_TRUE(model->groups()->empty());

    ASSERT_TRUE(test::waitUntil([&] {
        *now += 250;
        return model->groups()->size() == static_cast<std::size_t>(kGroups) && model->progress() == built;
    }));
    for (const auto& changes : {progressChanges, groupChanges}) {
        for (const auto& [time, count] : changes) EXPECT_EQ(count, 1) << "at " << time << " ms";
    }
    model->stopScan();
    scan.release();
    ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
}

TEST_F(ScanViewModelScanTest, AnInterruptedRunIsOfferedAndResumesUnderTheSameID) {
    scan.holdAtEnd = true;
    {
        auto first = makeModel(false);
        first->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0 && first->groups()->size() == 1; }));
        first->stopScan();
        ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
        first->waitForDatabaseWrites();
    }
    const auto runID = runIDs().at(0);
    scan.holdAtEnd = false;
    scan.finished = false;
    auto window = makeModel(false, ScanViewModelRole::windowSession, /*offersRecoverableScan*/ true);
    ASSERT_TRUE(window->recoverableScanRun().has_value());
    EXPECT_EQ(window->recoverableScanRun()->id.text(), runID);
    EXPECT_EQ(window->recoverableScanRun()->discoveredURLs.size(), 4U);

    window->resumeRecoverableScan();
    EXPECT_FALSE(window->recoverableScanRun().has_value());
    ASSERT_TRUE(test::waitUntil([&] { return window->hasCompletedScan(); }));
    ASSERT_TRUE(scan.lastSession->resumeDiscoveredURLs.has_value());
    EXPECT_EQ(scan.lastSession->resumeDiscoveredURLs->size(), 4U);
    window->waitForDatabaseWrites();
    EXPECT_EQ(runIDs(), std::vector<std::string>{runID});
    EXPECT_EQ(runStatus(runID), "completed");

    // A window that does not offer resuming never looks for a run.
    auto plain = makeModel(false, ScanViewModelRole::windowSession, false);
    EXPECT_FALSE(plain->recoverableScanRun().has_value());
}

// A run stopped during its visual stage and resumed: the resumed run goes through its files again
// from the start, its reports arriving one by one while the checkpoint is shown.
class ScanViewModelResumeTest : public ScanViewModelScanTest {
protected:
    void SetUp() override {
        ScanViewModelScanTest::SetUp();
        const std::vector<FileURL> urls = {a.url, b.url, c.url, d.url};
        checkpoint.discoveredVideos = checkpoint.analyzedVideos = 4;
        checkpoint.screeningVideos = 4;
        checkpoint.screenedVideos = 2;
        checkpoint.currentFile = "c.mp4";
        runID = storeInterruptedRun(root, urls, ScanPhase::findDuplicates, checkpoint);
        const auto walked = [](std::int64_t analyzed, std::string file, std::optional<ScanPhase> phase = std::nullopt) {
            ScanProgress progress = progressOf(analyzed, std::move(file));
            progress.phase = phase; // the scanner's reports carry none
            return progress;
        };
        ScanProgress pool = walked(4, "Preparing 5-frame screening", ScanPhase::findDuplicates);
        ScanProgress prefilter = pool;
        prefilter.exactPrefilterVideos = 4;
        prefilter.exactPrefilteredVideos = 2;
        prefilter.currentFile = "b.mp4";
        prefilter.activeFiles = std::vector<std::string>{"b.mp4"};
        scan.events = {
            ScanEvent{ScanEvent::PhaseStarted{ScanPhase::indexLibrary, walked(0, "Finding videos", ScanPhase::indexLibrary)}},
            ScanEvent{ScanEvent::Discovered{urls, walked(0, "Checking metadata", ScanPhase::indexLibrary)}},
            ScanEvent{ScanEvent::MetadataChecked{a, walked(1, "a.mp4")}},
            ScanEvent{ScanEvent::MetadataChecked{b, walked(2, "b.mp4")}},
            ScanEvent{ScanEvent::MetadataChecked{c, walked(3, "c.mp4")}},
            ScanEvent{ScanEvent::MetadataChecked{d, walked(4, "d.mp4")}},
            ScanEvent{ScanEvent::PhaseFinished{ScanPhase::indexLibrary, walked(4, "Preparing match candidates", ScanPhase::indexLibrary)}},
            ScanEvent{ScanEvent::PhaseStarted{ScanPhase::findDuplicates, pool}},
            ScanEvent{ScanEvent::Progress{prefilter}},
        };
        scan.result.progress = progressOf(4, "Built duplicate groups");
        scan.result.progress.phase = ScanPhase::verifyMatches;
    }

    // A window that offers the interrupted run and records every progress it shows.
    std::unique_ptr<ScanViewModel> makeResumingModel() {
        auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, true, databasePath(),
                                                     stepwiseEnvironment(false));
        QObject::connect(model.get(), &ScanViewModel::progressChanged,
                         [this, model = model.get()] { shown.push_back(model->progress()); });
        return model;
    }

    static int phaseRank(const ScanProgress& progress) { return progress.phase ? static_cast<int>(*progress.phase) : -1; }

    Uuid runID;
    ScanProgress checkpoint;
    std::vector<ScanProgress> shown;
};

TEST_F(ScanViewModelResumeTest, TheShownShareAndPhaseOnlyMoveForwardAndTheScansOwnProgressShowsOncePastTheCheckpoint) {
    auto model = makeResumingModel();
    ASSERT_TRUE(model->recoverableScanRun().has_value());
    model->resumeRecoverableScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));

    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.front().phase, ScanPhase::findDuplicates);
    EXPECT_EQ(shown.front().currentFile, "Resuming scan");
    EXPECT_DOUBLE_EQ(scan_progress_share::overallFraction(shown.front()), 0.25);
    for (std::size_t i = 1; i < shown.size(); ++i) {
        const auto& before = shown[i - 1];
        const auto& after = shown[i];
        EXPECT_GE(phaseRank(after), phaseRank(before)) << "shown " << i << ": " << after.currentFile;
        EXPECT_GE(scan_progress_share::overallFraction(after), scan_progress_share::overallFraction(before))
            << "shown " << i << ": " << after.currentFile;
        EXPECT_NE(after.currentFile, "Finding videos") << "shown " << i;
    }
    // The scan's own report shows once it is past the checkpoint, with its file in work.
    const auto past = std::find_if(shown.begin(), shown.end(), [](const ScanProgress& p) { return p.exactPrefilteredVideos == 2; });
    ASSERT_NE(past, shown.end());
    EXPECT_EQ(past->activeFiles, std::optional<std::vector<std::string>>(std::vector<std::string>{"b.mp4"}));
    EXPECT_EQ(shown.back().currentFile, "Built duplicate groups");
    EXPECT_DOUBLE_EQ(scan_progress_share::overallFraction(shown.back()), 1.0);
}

TEST_F(ScanViewModelResumeTest, AResumedRunStoppedDuringItsWalkKeepsItsCheckpointForTheNextOffer) {
    scan.events.resize(4); // up to the second file of the walk
    scan.holdAtEnd = true;
    {
        auto model = makeResumingModel();
        ASSERT_TRUE(model->recoverableScanRun().has_value());
        model->resumeRecoverableScan();
        // Both files of the walk were taken in: the checkpoint after each wrote its item.
        ASSERT_TRUE(test::waitUntil([&] {
            model->waitForDatabaseWrites();
            SQLiteDatabase db(databasePath());
            return test::valueOf(db, "SELECT COUNT(*) FROM scan_items WHERE stage = 'metadata'") == "2";
        }));
        model->stopScan();
        ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
        model->waitForDatabaseWrites();
    }
    auto window = makeResumingModel();
    ASSERT_TRUE(window->recoverableScanRun().has_value());
    EXPECT_EQ(window->recoverableScanRun()->id, runID);
    EXPECT_EQ(window->recoverableScanRun()->currentPhase, std::optional<ScanPhase>(ScanPhase::findDuplicates));
    EXPECT_EQ(window->recoverableScanRun()->progress.analyzedVideos, 4);
    EXPECT_EQ(window->recoverableScanRun()->progress.discoveredVideos, 4);
}

TEST_F(ScanViewModelScanTest, StartingAFreshScanAbandonsTheOfferedRun) {
    scan.holdAtEnd = true;
    {
        auto first = makeModel(false);
        first->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0; }));
        first->stopScan();
        ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
        first->waitForDatabaseWrites();
    }
    const auto oldRun = runIDs().at(0);
    scan.holdAtEnd = false;
    auto window = makeModel(false, ScanViewModelRole::windowSession, true);
    ASSERT_TRUE(window->recoverableScanRun().has_value());
    window->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return window->hasCompletedScan(); }));
    window->waitForDatabaseWrites();
    EXPECT_EQ(runStatus(oldRun), "abandoned");
    EXPECT_EQ(runIDs().size(), 2U);
}

TEST_F(ScanViewModelScanTest, NothingStartsWithoutUsableFoldersOrWhileBusy) {
    auto model = makeModel();
    model->setIsPreparingTrashSelection(true);
    model->startScan();
    EXPECT_FALSE(model->isScanning());
    model->setIsPreparingTrashSelection(false);
    folders->list.clear();
    model->startScan();
    EXPECT_FALSE(model->isScanning());
    EXPECT_TRUE(runIDs().empty());
}

TEST_F(ScanViewModelScanTest, ResetDuringAScanStopsItFirstAndDoesNothingDuringACleanup) {
    scan.holdAtEnd = true;
    auto model = makeModel();
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0 && model->groups()->size() == 1; }));
    model->setIsMovingToTrash(true);
    model->resetForNewAnalysis(); // a cleanup runs: nothing happens
    EXPECT_TRUE(model->isScanning());
    EXPECT_EQ(model->groups()->size(), 1U);
    model->setIsMovingToTrash(false);
    model->setErrorMessage("old error");
    model->resetForNewAnalysis();
    EXPECT_FALSE(model->isScanning());
    EXPECT_TRUE(model->groups()->empty());
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_EQ(model->progress(), ScanProgress{});
    ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
    model->waitForDatabaseWrites();
    EXPECT_EQ(runStatus(runIDs().at(0)), "cancelled");
}

TEST_F(ScanViewModelScanTest, DroppedFoldersReplaceTheListStopTheScanAndStartAnotherWhenAllowed) {
    scan.holdAtEnd = true;
    auto model = makeModel();
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return scan.gatePasses > 0; }));
    const fs::path dropped = dir.path() / "dropped";
    fs::create_directories(dropped);
    SharedAppContainer::userDefaults().set(settingsKeys::autoStartDroppedFolders, false);
    model->reloadPreferences();
    model->addDroppedFolders({FileURL(dropped.string(), true)});
    EXPECT_FALSE(model->isScanning()); // stopped, and no new scan with automatic start off
    ASSERT_EQ(folders->list.size(), 1U);
    EXPECT_EQ(folders->list[0].path, dropped.string());
    ASSERT_TRUE(test::waitUntil([&] { return scan.finished.load(); }));
    scan.holdAtEnd = false;
    SharedAppContainer::userDefaults().set(settingsKeys::autoStartDroppedFolders, true);
    model->reloadPreferences();
    model->addDroppedFolders({FileURL(root.string(), true)});
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
    EXPECT_EQ(scan.lastSession->roots, std::vector<FileURL>{FileURL(root.string(), true)});
}

TEST_F(ScanViewModelScanTest, ClosingTheWindowMidScanLeavesTheScanThreadToFinishAlone) {
    auto own = std::make_shared<test::ScriptedScan>();
    own->events = scan.events;
    own->holdAtEnd = true;
    auto env = environment();
    env.scanRunner = own->runner();
    auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return own->gatePasses > 0; }));
    model.reset(); // the window closes while the scan thread is still at work
    own->release();
    ASSERT_TRUE(test::waitUntil([&] { return own->finished.load(); }));
    // Its result and lease go nowhere; the lock files are free again.
    ASSERT_TRUE(test::waitUntil([&] { return !MonitorWorkloadLease::isForegroundRequestPending(databasePath()); }));
    test::spin(std::chrono::milliseconds(50));
}

TEST_F(ScanViewModelScanTest, AnUnopenableDatabaseFallsBackToATemporaryOne) {
    // A regular file where the database's folder should be: the store cannot be opened there.
    dir.write("blocked", "not a folder");
    auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false,
                                                 dir.path() / "blocked" / "fingerprints.sqlite", environment());
    const fs::path used = model->databaseURL();
    EXPECT_EQ(used.filename(), "fingerprints.sqlite");
    EXPECT_EQ(used.parent_path().parent_path(), fs::temp_directory_path());
    EXPECT_TRUE(used.parent_path().filename().string().starts_with("Tessalin-"));
    EXPECT_TRUE(fs::exists(used));
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("Using a temporary cache because the persistent cache could not be opened."));
    model.reset();
    fs::remove_all(used.parent_path());
}

TEST_F(ScanViewModelScanTest, TestModeWithoutALocationUsesAPerProcessTemporaryDatabase) {
    auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, std::nullopt, environment());
    EXPECT_EQ(model->databaseURL(), fs::temp_directory_path() / ("TessalinTests-" + std::to_string(::getpid())) /
                                        "fingerprints.sqlite");
    EXPECT_TRUE(model->authorizedFolders().empty());
    EXPECT_FALSE(model->errorMessage().has_value());
    const fs::path folder = model->databaseURL().parent_path();
    model.reset();
    fs::remove_all(folder);
}

// With the disk of Veradon's data full, a scan ends with that error in the error alert instead of a
// complete (empty) result: when the disk is full before the start (the run record cannot be
// written), when it fills as the scan starts (the running scan's checkpoints cannot be written),
// and when it fills under the real scan pipeline (the cache cannot be written).
TEST_F(ScanViewModelScanTest, AFullDiskEndsTheScanWithItsErrorInsteadOfAResult) {
    const std::string fullText = "The disk holding Veradon's data is full. Free some space and scan again.";
    enum class Fills { beforeTheStart, asTheScanStarts, underThePipeline };
    for (const Fills fills : {Fills::beforeTheStart, Fills::asTheScanStarts, Fills::underThePipeline}) {
        SCOPED_TRACE(static_cast<int>(fills));
        const test::TempDir place;
        place.write("videos/a.mp4", "same bytes");
        place.write("videos/b.mp4", "same bytes");
        const fs::path database = place / "db" / "fingerprints.sqlite";
        folders->list.clear();
        folders->add(place / "videos");
        test::FullDiskVfs disk;
        auto env = environment();
        if (fills == Fills::underThePipeline) {
            // The disk fills while the scan reads the videos' metadata.
            auto extractor = std::make_shared<test::FakeVideoContentExtractor>("fake");
            extractor->onMetadata = [&disk](const FileURL&) {
                disk.fill();
                VideoMetadata metadata;
                metadata.duration = 10;
                metadata.width = 640;
                metadata.height = 360;
                metadata.fileSize = 10;
                return metadata;
            };
            env.extractor = extractor;
            env.scanRunner = nullptr;
        } else if (fills == Fills::asTheScanStarts) {
            scan.holdAtEnd = true; // the scan is still running when the failed write is known
            env.scanRunner = [&disk, scripted = scan.runner()](const ScanSession& session,
                                                                 const ScanPipeline::EventHandler& events,
                                                                 const ScanPipeline::PauseGateWait& pause) {
                disk.fill();
                return scripted(session, events, pause);
            };
        }
        auto model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, database, env);
        if (fills == Fills::beforeTheStart) disk.fill();

        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return !model->isScanning(); }));
        EXPECT_EQ(model->errorMessage(), std::optional<std::string>(fullText));
        EXPECT_FALSE(model->hasCompletedScan());
        EXPECT_TRUE(model->allAssets()->empty());
        // The lease goes with the failed scan.
        ASSERT_TRUE(test::waitUntil([&] { return !MonitorWorkloadLease::isForegroundRequestPending(database); }));
        model->waitForDatabaseWrites();
    }
}

} // namespace
} // namespace veradon
