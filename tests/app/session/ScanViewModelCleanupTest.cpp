/*
 * Drives a scan view model from a finished scan through selection, preparation and move, mostly
 * over real files, and checks the published report, the groups left and the disk. Scripted scan
 * results and trash behaviour have to be in place before the model is built and scans; after that
 * a preparation yields a confirmation, and that confirmation is what a move takes. Both steps
 * finish asynchronously, so the helpers turn them into waits with plain return values. The last
 * two tests stand apart from the fixture and check how reports merge and how paths are rebuilt
 * under mounted roots.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "app/fileops/trash/TrashError.hpp"
#include "app/fileops/trash/TrashService.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/trash/FreedesktopTrash.hpp"
#include "platform/trash/TrashOperationError.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// A result over real files in the sandbox: each group is a list of paths below the library, its
// first file the keeper; asset ids are "g<group>c<copy>".
class ScanViewModelCleanupTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        root = dir.path() / "library";
        fs::create_directories(root);
        folders->add(root);
    }
    // The model goes before the base class tears down, so it cannot outlive the session parts it
    // was built on.
    void TearDown() override {
        model.reset();
        SessionTest::TearDown();
    }

    // `unscanned`: ids whose scan-time identity is missing.
    void load(const std::vector<std::vector<std::string>>& groups, const Ids& unscanned = {}, bool testMode = true) {
        // Appends to the scripted scan result without clearing it, so a second call in one test
        // needs an emptied result first. The declared sizes, 1000 for the first file and 10 for
        // the others, are what favours the first file; they are unrelated to the few bytes written
        // to disk.
        for (std::size_t g = 0; g < groups.size(); ++g) {
            for (std::size_t c = 0; c < groups[g].size(); ++c) {
                const fs::path path = root / groups[g][c];
                fs::create_directories(path.parent_path());
                // The temporary stream closes at the end of this statement, so the bytes are on
                // disk before the identity is captured below. The first file gets a longer text,
                // while the other copies of a group are byte for byte equal.
                std::ofstream(path) << "video of group " << g << (c == 0 ? " (the best copy)" : "");
                VideoAsset asset = test::AssetBuilder(id(g, c), path.string()).size(c == 0 ? 1000 : 10);
                if (!unscanned.contains(asset.id)) asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
                scan.result.assets.push_back(asset);
                // Links each copy to all earlier ones, so a group of three gets the pairs 0-1, 0-2
                // and 1-2. Any two copies therefore stay directly linked after a third has moved
                // away.
                for (std::size_t other = 0; other < c; ++other) {
                    scan.result.decisions.push_back(test::decision(id(g, other), id(g, c), MatchKind::exact));
                }
            }
        }
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy())
                                 .groups(scan.result.assets, scan.result.decisions);
        auto env = environment(testMode);
        env.fileManager = fileManager;
        model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), env);
        model->startScan();
        // Both conditions matter: the scan can be complete while its result views are still being
        // prepared. A failed assertion here leaves only this helper, and the calling test goes on.
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    }
    static std::string id(std::size_t group, std::size_t copy) {
        return "g" + std::to_string(group) + "c" + std::to_string(copy);
    }

    // Runs a preparation (started with the callback given) to its end.
    std::optional<TrashConfirmation> await(const std::function<void(ScanViewModel::ConfirmationReady)>& start) {
        // A separate flag is needed because an empty result is a valid answer: a refused
        // preparation also calls back, with no confirmation. The flag is set last, after the
        // result has been stored.
        bool finished = false;
        std::optional<TrashConfirmation> result;
        start([&](std::optional<TrashConfirmation> confirmation) {
            result = std::move(confirmation);
            finished = true;
        });
        EXPECT_TRUE(test::waitUntil([&] { return finished; }));
        EXPECT_FALSE(model->isPreparingTrashSelection());
        return result;
    }
    std::optional<TrashConfirmation> prepare(bool forceAlternative = false) {
        return await([&](ScanViewModel::ConfirmationReady done) {
            model->prepareSelectedTrash(forceAlternative, std::move(done));
        });
    }
    // Runs a cleanup to its end and returns the published report.
    CleanupReport move(const TrashConfirmation& confirmation, const CleanupDestination& destination) {
        // The old report is cleared first, or the wait below could be met by the report of an
        // earlier move and return its counts.
        model->setCleanupReport(std::nullopt);
        model->moveSelectedToTrash(confirmation, destination);
        EXPECT_TRUE(test::waitUntil([&] { return model->cleanupReport().has_value() && !model->isMovingToTrash(); }));
        // If the wait ran out, an empty report is returned, so the caller fails on its
        // expectations instead of reading an empty optional.
        return model->cleanupReport().value_or(CleanupReport{});
    }
    // Flattens the groups in published order, so a comparison checks which groups remain, their
    // order and the order of copies inside them at once.
    std::vector<std::string> groupIDs() const {
        std::vector<std::string> ids;
        for (const auto& group : *model->groups()) {
            for (const auto& asset : group.assets) ids.push_back(asset.id);
        }
        return ids;
    }
    // The Freedesktop layout keeps trashed items under "files", apart from their metadata, so a
    // test looks here for what really arrived.
    static fs::path trashFiles() { return containerPaths::homeTrash() / "files"; }

    fs::path root;
    std::unique_ptr<ScanViewModel> model;
    std::shared_ptr<test::RecordingFileManager> fileManager = std::make_shared<test::RecordingFileManager>();
};

TEST_F(ScanViewModelCleanupTest, ARealSelectionBecomesAConfirmationWithOneCheckPerAffectedGroup) {
    load({{"keep/a.mp4", "copies/a.mp4"},
          {"keep/b.mp4", "copies/clip 10.mp4", "copies/clip 2.mp4"},
          {"keep/c.mp4", "copies/c.mp4"}});
    // Touches the first two groups and leaves the third alone, so two checks are expected, not
    // three. One of two copies goes from the first group and two of three from the second, which
    // leaves one retained file in each.
    model->setSelectedAssetIDs({"g0c1", "g1c1", "g1c2"});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    EXPECT_EQ(confirmation->selectedFileCount(), 3);
    EXPECT_EQ(confirmation->checkedGroupCount(), 2);
    ASSERT_EQ(confirmation->prepared.retentionChecks.size(), 2U);
    // A multiset compares the sizes 1 and 2 without relying on the order in which the checks were
    // built.
    std::multiset<std::size_t> selectedPerCheck;
    for (const auto& check : confirmation->prepared.retentionChecks) {
        selectedPerCheck.insert(check.selectedURLs.size());
        EXPECT_EQ(check.retainedAssets.size(), 1U);
    }
    EXPECT_EQ(selectedPerCheck, (std::multiset<std::size_t>{1, 2}));
    EXPECT_EQ(confirmation->selectedAssetIDs, (Ids{"g0c1", "g1c1", "g1c2"}));
    EXPECT_FALSE(confirmation->destinationOptions.needsAlternative);
    EXPECT_FALSE(confirmation->requiresExplicitConfirmation());
    EXPECT_EQ(confirmation->alreadyMovedCount(), 0);
    std::vector<std::string> order;
    for (const auto& asset : confirmation->reviewAssets) order.push_back(asset.url.lastPathComponent());
    // The review order is by number inside the name: "clip 2" comes before "clip 10", although
    // both the load order and a plain character comparison put "clip 10" first.
    EXPECT_EQ(order, (std::vector<std::string>{"a.mp4", "clip 2.mp4", "clip 10.mp4"}));
    EXPECT_FALSE(model->errorMessage().has_value());

    // A forced alternative destination always asks for the explicit confirmation.
    const auto forced = prepare(true);
    ASSERT_TRUE(forced.has_value());
    EXPECT_TRUE(forced->destinationOptions.needsAlternative);
    EXPECT_TRUE(forced->requiresExplicitConfirmation());
}

TEST_F(ScanViewModelCleanupTest, UnsafeOrEmptySelectionsAreRefusedWithTheirTexts) {
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/b.mp4"}});
    // Taken by value, so the asset and its id stay usable whatever the model later does with its
    // groups. Index 1 is the copy after the keeper.
    const VideoAsset copy = model->groups()->front().assets[1];
    struct Case {
        const char* name;
        Ids selection;
        bool keeper;
        std::optional<std::string> message;
    };
    // All cases share one model, and marking a keeper changes it, so that case comes last and the
    // first two run without the mark. An empty selection is refused silently, hence no message for
    // it.
    const std::vector<Case> cases = {
        {"nothing selected", {}, false, std::nullopt},
        {"a whole group", {"g0c0", "g0c1"}, false,
         "The selection would move every copy from 1 duplicate group. Nothing was moved to Trash. Keep at least one "
         "copy in each group and try again."},
        {"a copy marked Keep", {copy.id}, true,
         "A copy marked Keep cannot be moved to Trash. Review the selection and try again."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the case before, so that each comparison sees only what its own
        // preparation reported.
        model->dismissError();
        if (c.keeper) model->makeKeeper(copy);
        model->setSelectedAssetIDs(c.selection);
        EXPECT_FALSE(prepare().has_value());
        EXPECT_EQ(model->errorMessage(), c.message);
        // A refusal leaves the selection as it was, so the user can correct it instead of building
        // it again.
        EXPECT_EQ(model->selectedAssetIDs(), c.selection);
    }
    EXPECT_TRUE(fs::exists(root / "copies/a.mp4"));
}

TEST_F(ScanViewModelCleanupTest, AFullTrashMoveEmptiesTheSelectionAndDropsGroupsLeftWithOneCopy) {
    // The two groups differ in what a move leaves behind: the first falls from two files to one
    // and is no longer a duplicate group, the second falls from three to two and stays.
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/b1.mp4", "copies/b2.mp4"}});
    model->setSelectedAssetIDs({"g0c1", "g1c1"});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    const CleanupReport report = move(*confirmation, CleanupDestination::macOSTrash());

    EXPECT_EQ(report.movedCount, 2);
    EXPECT_EQ(report.requestedCount, 2);
    EXPECT_FALSE(report.failureMessage.has_value()) << report.failureMessage.value_or("");
    EXPECT_FALSE(report.canChooseAlternative);
    EXPECT_TRUE(report.alternativeSelection.empty());
    // One receipt covers the whole run, although two files moved.
    EXPECT_EQ(report.receiptURLs.size(), 1U);
    EXPECT_TRUE(model->selectedAssetIDs().empty());
    EXPECT_EQ(groupIDs(), (std::vector<std::string>{"g1c0", "g1c2"}));
    for (const auto& asset : *model->allAssets()) EXPECT_TRUE(asset.id != "g0c1" && asset.id != "g1c1") << asset.id;
    EXPECT_FALSE(fs::exists(root / "copies/a.mp4"));
    EXPECT_TRUE(fs::exists(trashFiles() / "a.mp4"));
    EXPECT_TRUE(fs::exists(trashFiles() / "b1.mp4"));
    EXPECT_TRUE(fs::exists(root / "keep/a.mp4"));
    // The first group has gone, so the selected group must now be the first one that is left, not
    // an id that no longer exists.
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(model->groups()->front().id));
}

// An HD clip and three byte copies of its re-encode in other folders: the re-encodes meet the HD
// clip through one of them only. Once that one has moved, Smart Select still proposes the two left.
TEST_F(ScanViewModelCleanupTest, ByteCopiesLeftAfterTheirPairedTwinMovedAreStillProposed) {
    struct File {
        std::string id, path, content;
    };
    const std::vector<File> files = {{"hd", "Originals/HD/clip.mp4", "the HD clip at full size"},
                                     {"s1", "Backup/clip_small.mp4", "the re-encode"},
                                     {"s2", "Exports/clip_small.mp4", "the re-encode"},
                                     {"s3", "Phone/clip_small.mp4", "the re-encode"}};
    // Built by hand because load would link every pair and give the first file of a group other
    // bytes than the rest. Here the three small files share their content, size and hash "S", and
    // the large one differs in all of these as well as in resolution.
    for (const File& file : files) {
        const fs::path path = root / file.path;
        fs::create_directories(path.parent_path());
        std::ofstream(path) << file.content;
        const bool hd = file.id == "hd";
        VideoAsset asset = test::AssetBuilder(file.id, path.string())
                               .size(static_cast<std::int64_t>(file.content.size()))
                               .resolution(hd ? 640 : 320, hd ? 480 : 240)
                               .exactHash(hd ? "H" : "S");
        asset.fileIdentitySnapshot = FileIdentitySnapshot::capture(asset.url);
        scan.result.assets.push_back(asset);
    }
    // s1 is the hub: s2, s3 and hd are each linked to it and not to one another. Once s1 has
    // moved, none of these three decisions joins two remaining files, yet hd, s2 and s3 must still
    // form one group.
    scan.result.decisions = {test::decision("s1", "s2", MatchKind::exact, 1), test::decision("s1", "s3", MatchKind::exact, 1),
                             test::decision("hd", "s1", MatchKind::same, 0.95)};
    scan.result.groups =
        GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
    model = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, databasePath(), environment(true));
    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));

    model->setSelectedAssetIDs({"s1"});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    EXPECT_EQ(move(*confirmation, CleanupDestination::macOSTrash()).movedCount, 1);
    ASSERT_EQ(groupIDs(), (std::vector<std::string>{"hd", "s2", "s3"}));

    model->smartSelect();
    // The proposal arrives with the rebuilt result views, so the selection is read only after they
    // are ready.
    ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    EXPECT_EQ(model->selectedAssetIDs(), (Ids{"s2", "s3"}));
    EXPECT_EQ(model->smartSelectionReport().selectedAssetIDs, (Ids{"s2", "s3"}));
}

// The Trash's disk fills during the move: the report counts what moved and says the disk is full,
// naming the file it stopped at, where it showed the raw file-system error.
TEST_F(ScanViewModelCleanupTest, ATrashDiskThatFillsEndsTheMoveWithItsMessageInTheReport) {
    // Only b1.mp4 fails; any other file really goes to the Trash, so the report can be compared
    // with the disk. The expected count of one also needs a.mp4 to be taken before b1.mp4.
    trashItem = [](const FileURL& url) -> std::optional<FileURL> {
        if (url.lastPathComponent() == "b1.mp4") {
            throw TrashOperationError("Error trashing file: No space left on device", 12, false, true);
        }
        FreedesktopTrash::moveToTrash(url.fsPath());
        return std::nullopt;
    };
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/b1.mp4"}});
    model->setSelectedAssetIDs({"g0c1", "g1c1"});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    const CleanupReport report = move(*confirmation, CleanupDestination::macOSTrash());

    EXPECT_EQ(report.movedCount, 1);
    ASSERT_TRUE(report.failureMessage.has_value());
    EXPECT_TRUE(report.failureMessage->starts_with("The disk holding the Trash is full")) << *report.failureMessage;
    EXPECT_NE(report.failureMessage->find("b1.mp4"), std::string::npos) << *report.failureMessage;
    // The file that failed stays selected, and the moved one has left the selection, so a retry
    // would cover just the rest.
    EXPECT_EQ(model->selectedAssetIDs(), (Ids{"g1c1"}));
    EXPECT_TRUE(fs::exists(root / "copies/b1.mp4"));
}

// The application quits while the first file goes to the Trash: the run stops after it, the moved
// file leaves the result, and the report says how many stayed.
TEST_F(ScanViewModelCleanupTest, AQuitStopsATrashRunAfterTheFileUnderWayAndSaysWhatStayed) {
    // The quit is requested before the real move, so it is already pending while the first file is
    // being handled. That file must still be moved and counted, and the next one must not be
    // started.
    trashItem = [](const FileURL& url) -> std::optional<FileURL> {
        BackgroundActivity::requestQuit();
        FreedesktopTrash::moveToTrash(url.fsPath());
        return std::nullopt;
    };
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/b.mp4"}, {"keep/c.mp4", "copies/c.mp4"}});
    model->setSelectedAssetIDs({"g0c1", "g1c1", "g2c1"});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    const CleanupReport report = move(*confirmation, CleanupDestination::macOSTrash());
    // The quit request is process-wide state. Left set, it would stop the runs of later tests in
    // the same process.
    BackgroundActivity::resetQuit();

    EXPECT_EQ(report.movedCount, 1);
    // Three files were selected and one moved, which gives the two named in the message.
    EXPECT_EQ(report.failureMessage,
              std::optional<std::string>("Stopped because Veradon quit: 2 selected videos stayed where they were."));
    EXPECT_FALSE(fs::exists(root / "copies/a.mp4"));
    EXPECT_TRUE(fs::exists(root / "copies/b.mp4") && fs::exists(root / "copies/c.mp4"));
    EXPECT_EQ(groupIDs(), (std::vector<std::string>{"g1c0", "g1c1", "g2c0", "g2c1"}));
    // A run that was cut short still leaves a receipt for the file it moved.
    ASSERT_EQ(report.receiptURLs.size(), 1u);
}

TEST_F(ScanViewModelCleanupTest, AWholeFolderLeavesWithEveryGroupedFileBelowItButNotItsNamesakeSibling) {
    // "copies-old" begins with the text "copies" but is a sibling, so a plain prefix comparison
    // would wrongly take its file along. The second group lies one level deeper, to show that the
    // whole tree below the chosen folder counts.
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/deeper/b.mp4"}, {"keep/c.mp4", "copies-old/c.mp4"}});
    model->setSelectedAssetIDs({});
    model->setSelectedFolderPaths({(root / "copies").string()});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    EXPECT_EQ(confirmation->folderCount(), 1);
    EXPECT_EQ(confirmation->selectedFileCount(), 2);
    const CleanupReport report = move(*confirmation, CleanupDestination::macOSTrash());
    EXPECT_FALSE(report.failureMessage.has_value()) << report.failureMessage.value_or("");
    EXPECT_EQ(report.movedCount, 2);
    EXPECT_EQ(report.movedFolderCount, 1);
    EXPECT_EQ(groupIDs(), (std::vector<std::string>{"g2c0", "g2c1"}));
    EXPECT_TRUE(model->selectedFolderPaths().empty());
    // The inner path survives in the Trash, which shows that the folder moved as one item and its
    // files were not trashed one by one. The report therefore counts two files and one folder.
    EXPECT_TRUE(fs::exists(trashFiles() / "copies/deeper/b.mp4"));
    EXPECT_TRUE(fs::exists(root / "copies-old/c.mp4"));
}

TEST_F(ScanViewModelCleanupTest, ThePreparationWaitsForTheAgentOffTheMainThread) {
    load({{"keep/a.mp4", "copies/a.mp4"}});
    model->setSelectedAssetIDs({"g0c1"});
    // The agent holds the workload: the preparation waits for it on its worker.
    auto agent = MonitorWorkloadLease::tryBackground(model->databaseURL(), false);
    ASSERT_NE(agent, nullptr);
    bool finished = false;
    std::optional<TrashConfirmation> result;
    model->prepareSelectedTrash(false, [&](std::optional<TrashConfirmation> confirmation) {
        result = std::move(confirmation);
        finished = true;
    });
    // Getting here at all shows that the call returned while the lease was held. The pause then
    // gives the preparation time to finish wrongly, and the checks below see it still waiting.
    test::spin(std::chrono::milliseconds(200));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(model->isPreparingTrashSelection());
    EXPECT_TRUE(model->blocksUpdateInstallation());
    // Giving up the lease is the only thing that changes here, so the preparation that now
    // completes was waiting for it.
    agent.reset();
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_TRUE(result.has_value()) << model->errorMessage().value_or("");
    EXPECT_FALSE(model->isPreparingTrashSelection());
}

TEST_F(ScanViewModelCleanupTest, AProtectedCopyStaysOutAndAFileWithoutScanIdentityStopsThePreparation) {
    // The last argument leaves g2c1 without a scan identity. It is not part of the first
    // selection, so the first preparation succeeds and only the second one meets it.
    load({{"keep/a.mp4", "guarded/a.mp4"}, {"keep/b.mp4", "copies/b.mp4"}, {"keep/c.mp4", "copies/c.mp4"}}, {"g2c1"});
    model->protectFolderPath((root / "guarded").string());
    // g0c1 lies in the protected folder. It is dropped from the confirmation without an error,
    // which leaves one of the two selected files.
    model->setSelectedAssetIDs({"g0c1", "g1c1"});
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    ASSERT_EQ(confirmation->reviewAssets.size(), 1U);
    EXPECT_EQ(confirmation->reviewAssets[0].id, "g1c1");
    EXPECT_EQ(confirmation->selectedFileCount(), 1);

    // Refused before the lease: the agent holding the workload does not delay the answer.
    const auto agent = MonitorWorkloadLease::tryBackground(model->databaseURL(), false);
    ASSERT_NE(agent, nullptr);
    model->setSelectedAssetIDs({"g1c1", "g2c1"});
    // The lease is held until the end of the test, so a preparation that asked for it before
    // checking identities would not answer, and the wait would run out.
    EXPECT_FALSE(prepare().has_value());
    EXPECT_EQ(model->errorMessage(),
              std::string(TrashError::scanIdentityUnavailable(FileURL((root / "copies/c.mp4").string())).what()));
    EXPECT_EQ(model->errorFileAssetID(), std::optional<std::string>("g2c1"));
}

TEST_F(ScanViewModelCleanupTest, AChangedFileIsRefusedMarkedAndCanBeKept) {
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/b.mp4"}});
    model->setSelectedAssetIDs({"g0c1", "g1c1"});
    // Truncates and rewrites the file after its identity was captured. The new text has another
    // length, so the change does not rest on the timestamp alone.
    std::ofstream(root / "copies/b.mp4") << "edited since the scan, and longer than before";

    EXPECT_FALSE(prepare().has_value());
    // The error names the canonical path, so the expected one is resolved the same way; the two
    // can differ if the sandbox lies behind a symbolic link.
    const FileURL changed(TrashService::canonicalPath(FileURL((root / "copies/b.mp4").string())));
    EXPECT_EQ(model->errorMessage(), std::string(TrashError::selectedItemChanged(changed).what()));
    ASSERT_TRUE(model->errorFileURL().has_value());
    EXPECT_EQ(model->errorFileURL()->path(), changed.path());
    EXPECT_EQ(model->errorFileAssetID(), std::optional<std::string>("g1c1"));
    EXPECT_TRUE(fs::exists(root / "copies/a.mp4"));

    // Deselects just the file the error points at and clears the error. The other file remains
    // selected, and the preparation that failed before now succeeds with it.
    model->keepErrorFile();
    EXPECT_EQ(model->selectedAssetIDs(), (Ids{"g0c1"}));
    EXPECT_FALSE(model->errorMessage().has_value());
    EXPECT_FALSE(model->errorFileURL().has_value());
    EXPECT_TRUE(prepare().has_value());
}

TEST_F(ScanViewModelCleanupTest, AnUnavailableTrashLeadsToAFolderMoveWhoseReportCoversTheWholeRequest) {
    // Indexes 0 to 4 put their copy in "local" and 5 to 7 in "remote", which gives five files the
    // Trash takes and three it refuses.
    std::vector<std::vector<std::string>> groups;
    for (int i = 0; i < 8; ++i) {
        const std::string name = "clip" + std::to_string(i) + ".mp4";
        groups.push_back({"keep/" + name, std::string(i < 5 ? "local/" : "remote/") + name});
    }
    // The trash takes local files and says it is unavailable for the remote ones.
    std::vector<std::string> trashed;
    auto mutex = std::make_shared<std::mutex>();
    trashItem = [&trashed, mutex](const FileURL& url) -> std::optional<FileURL> {
        if (url.path().find("/remote/") != std::string::npos) {
            throw TrashOperationError("Trash unavailable", 15, true);
        }
        FreedesktopTrash::moveToTrash(url.fsPath());
        // The record is guarded because files may be trashed off the test's thread. The lock is
        // taken after the move, so it covers only the list.
        std::lock_guard lock(*mutex);
        trashed.push_back(url.lastPathComponent());
        return std::nullopt;
    };
    load(groups);
    Ids all;
    for (int i = 0; i < 8; ++i) all.insert(id(static_cast<std::size_t>(i), 1));
    model->setSelectedAssetIDs(all);
    const auto confirmation = prepare();
    ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
    const CleanupReport first = move(*confirmation, CleanupDestination::macOSTrash());
    EXPECT_EQ(first.movedCount, 5);
    EXPECT_EQ(first.requestedCount, 8);
    EXPECT_EQ(first.failureMessage, std::optional<std::string>("Trash unavailable"));
    EXPECT_TRUE(first.canChooseAlternative);
    // These are the refused files. They are both the alternative offered by the report and what is
    // still selected, and the next step relies on the two being equal. Five groups have shrunk to
    // one file, so three groups remain.
    const Ids remote{"g5c1", "g6c1", "g7c1"};
    EXPECT_EQ(first.alternativeSelection, remote);
    EXPECT_EQ(model->selectedAssetIDs(), remote);
    EXPECT_EQ(model->groups()->size(), 3U);

    const auto alternative = await([&](ScanViewModel::ConfirmationReady done) {
        // The first report goes into the new preparation, which is how its confirmation knows of
        // the five files already moved while asking for three.
        model->prepareAlternativeCleanup(first, std::move(done));
    });
    ASSERT_TRUE(alternative.has_value()) << model->errorMessage().value_or("");
    EXPECT_TRUE(alternative->destinationOptions.needsAlternative);
    EXPECT_TRUE(alternative->requiresExplicitConfirmation());
    EXPECT_EQ(alternative->alreadyMovedCount(), 5);
    EXPECT_EQ(alternative->selectedFileCount(), 3);

    const fs::path collect = dir.path() / "collected";
    fs::create_directories(collect);
    // Both answers must be queued before the call: the folder for the dialog, then 0 for the first
    // button of the alert, which is the one that moves the files.
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(collect.string(), true)});
    prompts->answers.push_back(0);
    // Clearing the report lets the wait below see the new one. It also shows that the merged
    // totals do not need the model to hold the first report: they come through the confirmation.
    model->setCleanupReport(std::nullopt);
    model->chooseCleanupFolder(*alternative);
    ASSERT_TRUE(test::waitUntil([&] { return model->cleanupReport().has_value() && !model->isMovingToTrash(); }));
    ASSERT_EQ(prompts->alerts.size(), 1U);
    EXPECT_EQ(prompts->alerts[0].title, "Move selected files to this folder?");
    const CleanupReport merged = *model->cleanupReport();
    // Five files from the Trash run and three from the folder move make eight. The request stays
    // at the original eight, and each run adds its own receipt, hence two.
    EXPECT_EQ(merged.movedCount, 8);
    EXPECT_EQ(merged.requestedCount, 8);
    EXPECT_FALSE(merged.failureMessage.has_value()) << merged.failureMessage.value_or("");
    EXPECT_FALSE(merged.canChooseAlternative);
    ASSERT_EQ(merged.collectionURLs.size(), 1U);
    EXPECT_EQ(merged.receiptURLs.size(), 2U);
    EXPECT_TRUE(model->groups()->empty());
    EXPECT_TRUE(model->selectedAssetIDs().empty());
    EXPECT_EQ(trashed.size(), 5U);
    for (int i = 5; i < 8; ++i) EXPECT_FALSE(fs::exists(root / ("remote/clip" + std::to_string(i) + ".mp4")));
    for (int i = 0; i < 8; ++i) EXPECT_TRUE(fs::exists(root / ("keep/clip" + std::to_string(i) + ".mp4")));
}

// After a move into a collection folder the file manager shows the new folder, as the alert
// promised; never in test mode. A new scan clears the report of the previous result.
TEST_F(ScanViewModelCleanupTest, ACollectionFolderOpensAfterTheMoveUnlessInTestModeAndANewScanClearsTheReport) {
    for (const bool testMode : {false, true}) {
        SCOPED_TRACE(testMode ? "test mode" : "the program");
        // load appends, so the second round needs an empty result, an empty library and a fresh
        // recorder; otherwise files or calls of the first round would show up in it.
        scan.result = {};
        fs::remove_all(root);
        fileManager = std::make_shared<test::RecordingFileManager>();
        load({{"keep/a.mp4", "copies/a.mp4"}}, {}, testMode);
        model->setSelectedAssetIDs({"g0c1"});
        const auto confirmation = prepare();
        ASSERT_TRUE(confirmation.has_value()) << model->errorMessage().value_or("");
        const fs::path destination = dir.path() / (testMode ? "collected-in-test-mode" : "collected");
        fs::create_directories(destination);
        const CleanupReport report = move(*confirmation, CleanupDestination::folder(FileURL(destination.string(), true)));
        ASSERT_EQ(report.collectionURLs.size(), 1U) << report.failureMessage.value_or("");
        EXPECT_TRUE(model->groups()->empty());
        const std::vector<std::string> expected =
            testMode ? std::vector<std::string>{} : std::vector<std::string>{"folder " + report.collectionURLs[0].fsPath().string()};
        // The file manager is called on a worker of the model's.
        ASSERT_TRUE(BackgroundActivity::waitForIdle(std::chrono::seconds(20)));
        EXPECT_EQ(fileManager->calls(), expected);

        model->startScan();
        // Checked right after the start and before the scan has finished, so the old report must
        // go at once, not when new results arrive.
        EXPECT_FALSE(model->cleanupReport().has_value());
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
        model.reset();
    }
}

TEST_F(ScanViewModelCleanupTest, TheFolderAlertWarnsOfBundlesThenTagsAndCancelMovesNothing) {
    load({{"keep/a.mp4", "copies/a.mp4"}});
    // Filled in by hand, because the alert text depends on the counts and assets in it and not on
    // the files on disk. Three requested files, two in bundles and two tagged, give the numbers in
    // the message; the bundle names follow the two bundled review assets.
    TrashConfirmation confirmation;
    confirmation.prepared.requestedAssets.resize(3);
    confirmation.cleanupPlan.bundleAssetCount = 2;
    confirmation.cleanupPlan.taggedAssetCount = 2;
    confirmation.reviewAssets = {test::AssetBuilder("p", "/m/P.photoslibrary/p.mov").inBundle(),
                                 test::AssetBuilder("i", "/m/I.imovielibrary/i.mov").inBundle(),
                                 test::AssetBuilder("plain", "/m/plain.mov")};
    dialogs->answers.push_back(std::vector<FileURL>{FileURL("/m/collect", true)});
    // Answer 1 is the second button, Cancel. The folder has been chosen by then, so this shows
    // that the choice alone moves nothing.
    prompts->answers.push_back(1);
    model->chooseCleanupFolder(confirmation);
    ASSERT_EQ(prompts->alerts.size(), 1U);
    EXPECT_EQ(prompts->alerts[0].message,
              "Move 3 selected videos to /m/collect. Their original folder structure will be preserved. Original "
              "folders will be kept. At least one copy will remain in each duplicate group.\n\nWarning: some videos "
              "are in Photos, iMovie bundles.\n2 selected files have tags.");
    EXPECT_EQ(prompts->alerts[0].buttons, (std::vector<std::string>{"Move Files", "Cancel"}));
    EXPECT_FALSE(model->isMovingToTrash());
    EXPECT_FALSE(model->cleanupReport().has_value());

    // A confirmation without files asks nothing.
    model->chooseCleanupFolder(TrashConfirmation{});
    // Still the one request from the call above: with no files the method returns before it opens
    // the folder dialog.
    EXPECT_EQ(dialogs->requests.size(), 1U);
}

TEST_F(ScanViewModelCleanupTest, AnAlternativeIsRefusedOnceTheSelectionChanged) {
    load({{"keep/a.mp4", "copies/a.mp4"}, {"keep/b.mp4", "copies/b.mp4"}});
    CleanupReport report;
    report.canChooseAlternative = true;
    // The report offers g0c1 alone, while the selection set below also holds g1c1. That mismatch
    // is enough for a refusal, so no real move has to come first.
    report.alternativeSelection = {"g0c1"};
    model->setCleanupReport(report);
    model->setSelectedAssetIDs({"g0c1", "g1c1"});
    EXPECT_FALSE(await([&](ScanViewModel::ConfirmationReady done) {
                     model->prepareAlternativeCleanup(report, std::move(done));
                 }).has_value());
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("The cleanup selection changed after confirmation. Review it and try again."));
}

TEST(CleanupReport, AFollowUpReportCoversTheFirstRequest) {
    CleanupReport first;
    first.movedCount = 5;
    first.requestedCount = 8;
    first.collectionURLs = {FileURL("/a", true)};
    first.receiptURLs = {FileURL("/r1")};
    CleanupReport second;
    second.movedCount = 3;
    second.requestedCount = 3;
    second.collectionURLs = {FileURL("/a", true), FileURL("/b", true)};
    second.receiptURLs = {FileURL("/r2")};
    // Moved counts add up, 5 + 3 = 8, but the requested count stays 8 and does not become 11,
    // because the second run asked again for three files of the first. The folder "/a" appears in
    // both reports and is kept once; earlier entries come first, and the id is that of the later
    // report.
    const CleanupReport merged = second.including(first);
    EXPECT_EQ(merged.id, second.id);
    EXPECT_EQ(merged.movedCount, 8);
    EXPECT_EQ(merged.requestedCount, 8);
    EXPECT_EQ(merged.collectionURLs, (std::vector<FileURL>{FileURL("/a", true), FileURL("/b", true)}));
    EXPECT_EQ(merged.receiptURLs, (std::vector<FileURL>{FileURL("/r1"), FileURL("/r2")}));
    // With no earlier report there is nothing to add, and the report comes back unchanged.
    EXPECT_EQ(second.including(std::nullopt), second);
}

TEST(ScopedFolderRoot, AFileIsRebuiltUnderTheDeepestRootThatHoldsIt) {
    // The roots are nested and the shallower one is listed first. Taking the first match would
    // turn "/media/lib/sub/x/a.mp4" into "/mnt/lib/sub/x/a.mp4"; the deeper root must win and give
    // "/mnt/sub/x/a.mp4".
    const std::vector<ScopedFolderRoot> roots = {{"/media/lib", FileURL("/mnt/lib", true)},
                                                 {"/media/lib/sub", FileURL("/mnt/sub", true)}};
    struct Case {
        std::string path;
        std::string expected;
    };
    // Besides the nested case, these cover the root itself, which maps to its mount with nothing
    // appended, and "/media/library", which shares the text of "/media/lib" but is another folder.
    // A path under no root is returned unchanged.
    for (const auto& c : std::vector<Case>{{"/media/lib/sub/x/a.mp4", "/mnt/sub/x/a.mp4"},
                                           {"/media/lib/a.mp4", "/mnt/lib/a.mp4"},
                                           {"/media/lib", "/mnt/lib"},
                                           {"/media/library/a.mp4", "/media/library/a.mp4"},
                                           {"/elsewhere/a.mp4", "/elsewhere/a.mp4"}}) {
        EXPECT_EQ(ScopedFolderRoot::descendantURL(FileURL(c.path), roots).path(), c.expected) << c.path;
    }
}

} // namespace
} // namespace veradon
