/*
 * Checks the four resets of stored scan data: clearing the fingerprint cache, forgetting the
 * folders, and dropping ignored matches and protected folders. The fixture fills both sides a
 * reset can touch, the shown result through a scripted scan and the stored rows through direct
 * saves, so a test can tell what was cleared from what was kept. Stored values are read over
 * SQLite connections opened by the tests, which shows that a reset reached the database and not
 * just the model. During a scan or a cleanup the resets throw ScanSettingsError instead.
 */
#include <gtest/gtest.h>

#include "app/session/scan/ScanSettingsError.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// A completed result of one group (a in x/, b in y/) whose assets are also in the store.
class ScanViewModelResetsTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        root = dir.path() / "library";
        folders->add(root);
        dir.write("library/x/a.mp4", "a");
        dir.write("library/y/b.mp4", "b");
        scan.result.assets = {test::AssetBuilder("a", (root / "x/a.mp4").string()).size(100),
                              test::AssetBuilder("b", (root / "y/b.mp4").string()).size(90)};
        // This one exact decision joins a and b into the single group the tests count on.
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact)};
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy())
                                 .groups(scan.result.assets, scan.result.decisions);
        model = makeModel();
        for (const auto& asset : scan.result.assets) model->libraryStore().save(asset, std::nullopt);
        model->startScan();
        // Completion alone is not enough: the result views may still be in preparation, and a
        // reset would then meet a half-built state.
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isPreparingResultViews(); }));
    }
    void TearDown() override {
        // The model goes before the base fixture is torn down; left to the member's destructor, it
        // would outlive that teardown.
        model.reset();
        SessionTest::TearDown();
    }
    // "<file name> <protected flag>" per stored row, by path.
    std::vector<std::string> storedRows() {
        SQLiteDatabase db(model->databaseURL());
        // substr counts from 1, so starting at length - 6 keeps the last seven characters: a path
        // ending in library/x/a.mp4 gives "x/a.mp4", and with its flag "x/a.mp4 0".
        return test::rowsOf(db, "SELECT substr(path, length(path) - 6) || ' ' || protected FROM fingerprints ORDER BY path");
    }

    fs::path root;
    std::unique_ptr<ScanViewModel> model;
};

TEST_F(ScanViewModelResetsTest, ARunningCleanupOrScanRefusesEveryResetAndTheCleanupMessageWins) {
    const std::vector<std::pair<const char*, std::function<void()>>> resets = {
        {"clear cache", [&] { model->clearFingerprintCache({}); }},
        {"forget folders", [&] { model->forgetAuthorizedFolders(); }},
        {"ignored matches", [&] { model->resetIgnoredMatches(); }},
        {"protected folders", [&] { model->resetProtectedFolders(); }},
    };
    // Gives the refusal's text, or an empty string when the reset went through, so an accepted
    // reset fails the comparison. Other exception types are not caught and fail the test.
    const auto message = [](const std::function<void()>& reset) -> std::string {
        try {
            reset();
        } catch (const ScanSettingsError& error) {
            return error.what();
        }
        return "";
    };
    model->protectFolderPath((root / "x").string());
    // Holding the scripted scan keeps it running through the whole loop; otherwise it could
    // complete and the resets would be accepted.
    scan.holdAtEnd = true;
    model->startScan();
    ASSERT_TRUE(model->isScanning());
    for (const auto& [name, reset] : resets) {
        SCOPED_TRACE(name);
        model->toggleScanPlayback(); // a paused scan still runs
        EXPECT_EQ(message(reset), "Stop the current scan before changing stored scan data.");
        model->toggleScanPlayback();
        // The scan has been resumed and still runs here, so both reasons to refuse hold at once
        // and the text shows which one is reported.
        model->setIsPreparingTrashSelection(true);
        EXPECT_EQ(message(reset), "Wait for the current cleanup to finish before changing scan data.");
        model->setIsPreparingTrashSelection(false);
    }
    // One folder and one protected path are left, so the refused resets removed neither.
    EXPECT_EQ(folders->list.size(), 1U);
    EXPECT_EQ(model->protectedFolderPaths().size(), 1U);
    model->stopScan();
    scan.release();
}

TEST_F(ScanViewModelResetsTest, ForgettingTheFoldersClearsTheResultButKeepsTheCache) {
    // Gives the reset a selection to clear; the empty check below would prove little without it.
    model->setSelectedAssetIDs({"b"});
    model->forgetAuthorizedFolders();
    EXPECT_TRUE(folders->list.empty());
    EXPECT_FALSE(model->hasCompletedScan());
    EXPECT_TRUE(model->groups()->empty());
    EXPECT_TRUE(model->allAssets()->empty());
    EXPECT_TRUE(model->allDecisions()->empty());
    EXPECT_TRUE(model->selectedAssetIDs().empty());
    EXPECT_FALSE(model->selectedGroupID().has_value());
    EXPECT_EQ(model->progress().analyzedVideos, 0);
    EXPECT_FALSE(model->isIncomingMonitorRunning());
    EXPECT_EQ(storedRows(), (std::vector<std::string>{"x/a.mp4 0", "y/b.mp4 0"}));
}

TEST_F(ScanViewModelResetsTest, ClearingTheCacheEmptiesTheStoreThenTheResult) {
    {
        SQLiteDatabase db(model->databaseURL());
        ASSERT_FALSE(test::rowsOf(db, "SELECT id FROM scan_runs").empty());
    }
    bool finished = false;
    // Starts with a value, so the nullopt expected below can only come from the callback reporting
    // success.
    std::optional<std::string> error = "not called";
    model->clearFingerprintCache([&](std::optional<std::string> e) {
        error = std::move(e);
        finished = true;
    });
    ASSERT_TRUE(test::waitUntil([&] { return finished; }));
    EXPECT_EQ(error, std::nullopt);
    EXPECT_TRUE(storedRows().empty());
    SQLiteDatabase db(model->databaseURL());
    EXPECT_TRUE(test::rowsOf(db, "SELECT id FROM scan_runs").empty());
    EXPECT_FALSE(model->hasCompletedScan());
    EXPECT_TRUE(model->groups()->empty());
    EXPECT_TRUE(model->allAssets()->empty());
}

TEST_F(ScanViewModelResetsTest, ResettingProtectedFoldersUnprotectsEveryAssetAndStoredRow) {
    model->protectFolderPath((root / "x").string());
    // A row protected by another party (the agent) is cleared too.
    for (const auto& asset : *model->allAssets()) model->libraryStore().setProtected(true, asset);
    ASSERT_EQ(storedRows(), (std::vector<std::string>{"x/a.mp4 1", "y/b.mp4 1"}));
    ASSERT_TRUE(SharedAppContainer::userDefaults().storedObject("protectedFolderPaths.v1").has_value());

    model->resetProtectedFolders();
    EXPECT_TRUE(model->protectedFolderPaths().empty());
    EXPECT_TRUE(model->protectedFolders().empty());
    EXPECT_FALSE(SharedAppContainer::userDefaults().storedObject("protectedFolderPaths.v1").has_value());
    for (const auto& asset : *model->allAssets()) EXPECT_FALSE(asset.isProtected) << asset.id;
    // Groups hold asset values of their own, so clearing the flag in the asset list would not be
    // enough.
    for (const auto& group : *model->groups()) {
        for (const auto& asset : group.assets) EXPECT_FALSE(asset.isProtected) << asset.id;
    }
    EXPECT_EQ(storedRows(), (std::vector<std::string>{"x/a.mp4 0", "y/b.mp4 0"}));
}

TEST_F(ScanViewModelResetsTest, ResettingIgnoredMatchesClearsTheStoredFlagsAndKeepsTheResult) {
    const auto ignoredFlags = [&] {
        SQLiteDatabase db(model->databaseURL());
        return test::rowsOf(db, "SELECT ignored FROM fingerprints ORDER BY path");
    };
    {
        SQLiteDatabase db(model->databaseURL());
        // Sets the flags straight in the table, in a scope that closes this connection before the
        // model writes to the same rows.
        db.execute("UPDATE fingerprints SET ignored = 1");
    }
    ASSERT_EQ(ignoredFlags(), (std::vector<std::string>{"1", "1"}));
    model->resetIgnoredMatches();
    EXPECT_EQ(ignoredFlags(), (std::vector<std::string>{"0", "0"}));
    EXPECT_TRUE(model->ignoredGroupIDs().empty());
    EXPECT_EQ(model->groups()->size(), 1U);
    EXPECT_TRUE(model->hasCompletedScan());
}

} // namespace
} // namespace veradon
