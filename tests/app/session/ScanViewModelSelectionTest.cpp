/*
 * Exercises selecting, protecting and grouping copies in ScanViewModel after a simulated scan has
 * finished. Each test starts from the same two groups, changes the model through its public calls,
 * and compares selections, error text, stored preferences or cache rows with fixed expectations.
 * Selections and error text change at once, while the derived result views are rebuilt in the
 * background, so settle() has to run before a check that depends on them. Preferences go through
 * the shared user defaults and are followed by reloadPreferences(), which makes the model act on
 * them.
 */
#include <gtest/gtest.h>

#include <QObject>
#include <QVariant>

#include "app/session/SessionTestSupport.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;
using Ids = std::set<std::string>;

// A completed result: group "ab" (exact, a in x/, b in y/), group "cd" (probable, c in x/, d in z/),
// and a two-copy group made by hand where needed.
class ScanViewModelSelectionTest : public test::SessionTest {
protected:
    // The base fixture goes first because it supplies the temporary directory, the folder list and
    // the fake scan used here. The scan result must be complete before startScan(), which delivers
    // it to the model. A failed ASSERT here makes GoogleTest skip the test body but still run
    // TearDown.
    void SetUp() override {
        SessionTest::SetUp();
        root = dir.path() / "library";
        for (const char* sub : {"x", "y", "z", "x/inner"}) fs::create_directories(root / sub);
        folders->add(root);
        a = test::AssetBuilder("a", at("x/a.mp4")).size(100);
        b = test::AssetBuilder("b", at("y/b.mp4")).size(90);
        c = test::AssetBuilder("c", at("x/c.mp4")).size(80);
        d = test::AssetBuilder("d", at("z/d.mp4")).size(70);
        scan.result.assets = {a, b, c, d};
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact),
                                 test::decision("c", "d", MatchKind::probable)};
        // Groups come from the real assembler under default settings rather than being written by
        // hand, so their ids and suggested keepers are whatever the policy yields. Two separate
        // pairs of decisions must give two groups, which the next assertion confirms before any
        // test relies on it.
        scan.result.groups = GroupAssembler(AppSettingsSnapshot{}.keeperPolicy())
                                 .groups(scan.result.assets, scan.result.decisions);
        ASSERT_EQ(scan.result.groups.size(), 2U);
        model = makeModel();
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        settle();
    }
    void TearDown() override {
        // The model is destroyed while the base fixture that built it is still set up. After an
        // early failure in SetUp the pointer is still null, and reset() accepts that.
        model.reset();
        SessionTest::TearDown();
    }

    std::string at(const std::string& relative) const { return (root / relative).string(); }
    // Returns a reference into the model's current group list, so it is good only until the model
    // replaces that list. Tests that regroup take a copy first. An unknown id throws, which ends
    // the test as a failure, since there is no group to refer to.
    const MatchGroup& groupHolding(const std::string& id) const {
        for (const auto& group : *model->groups()) {
            for (const auto& asset : group.assets) {
                if (asset.id == id) return group;
            }
        }
        throw std::logic_error("no group holds " + id);
    }
    // Finds the model's own version of an asset, with its current isProtected flag. The fixture
    // members a to d keep the state they were built with, so they can't show what the model
    // changed. The reference has the same short life as the one from groupHolding().
    const VideoAsset& asset(const std::string& id) const {
        for (const auto& member : groupHolding(id).assets) {
            if (member.id == id) return member;
        }
        throw std::logic_error(id);
    }
    // Waits until the model's background selection and refresh work has landed.
    void settle() {
        // A timeout is recorded as a fatal failure but returns only from this helper, so the
        // calling test goes on to its own checks.
        ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); }));
    }

    fs::path root;
    VideoAsset a, b, c, d;
    std::unique_ptr<ScanViewModel> model;
};

TEST_F(ScanViewModelSelectionTest, ABurstOfSelectionChangesPublishesOnlyTheLast) {
    int publications = 0;
    QObject::connect(model.get(), &ScanViewModel::resultStateChanged, [&] { ++publications; });
    // Read after SetUp has settled, so no earlier refresh can add to the count.
    const auto before = model->cleanupResultsRevision();
    // The last pass has i = 999, which is odd, so the final selection is b and c. The 999 earlier
    // requests must be superseded without being published: one signal, one revision step, and a
    // plan built from the last selection.
    for (int i = 0; i < 1000; ++i) model->setSelectedAssetIDs(i % 2 == 0 ? Ids{"a"} : Ids{"b", "c"});
    settle();
    EXPECT_EQ(publications, 1);
    EXPECT_EQ(model->cleanupResultsRevision(), before + 1);
    EXPECT_EQ(model->cleanupPlan().assetIDs, (Ids{"b", "c"}));
}

TEST_F(ScanViewModelSelectionTest, APrecisionSwitchRegroupsAndKeepsTheFocusedGroup) {
    // Copied by value, because reloading the precision replaces the groups while the id is still
    // needed for later comparisons.
    const MatchGroup ab = groupHolding("a");
    model->selectGroup(ab, false);
    // One copy from each group is selected, so losing the probable group has a visible effect: b
    // and d, limited to the remaining members a and b, leaves b.
    model->setSelectedAssetIDs({"b", "d"});
    SharedAppContainer::userDefaults().set(settingsKeys::resultPrecision, "confident");
    model->reloadPreferences();
    settle();
    ASSERT_EQ(model->groups()->size(), 1U); // the probable pair no longer forms a group
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(ab.id));
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"b"}); // intersected with the remaining members

    // Focused on a group that disappears: the first group is focused and the selection stays.
    SharedAppContainer::userDefaults().set(settingsKeys::resultPrecision, "allVisual");
    model->reloadPreferences();
    settle();
    // The lookup also proves that the probable group is back, since it would throw otherwise.
    // Focus then sits on the group that the next, stricter precision removes.
    model->selectGroup(groupHolding("c"), false);
    SharedAppContainer::userDefaults().set(settingsKeys::resultPrecision, "exactOnly");
    model->reloadPreferences();
    settle();
    EXPECT_EQ(model->selectedGroupID(), std::optional<std::string>(ab.id));
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"b"});
}

TEST_F(ScanViewModelSelectionTest, SelectionOperationsNeverEmptyAGroup) {
    const MatchGroup ab = groupHolding("a");
    // The keeper is read from the group rather than assumed, so the rows below hold whichever of
    // the two copies the policy prefers.
    const std::string keeper = *ab.suggestedKeepAssetID;
    const std::string other = keeper == "a" ? "b" : "a";
    const std::string keeperFolder = fs::path(asset(keeper).url.path()).parent_path().string();
    const std::string refusal = "The selection would move every copy from 1 duplicate group. Nothing was moved to "
                                "Trash. Keep at least one copy in each group and try again.";
    // Each row gives a starting selection, one action and the state expected afterwards. Suppose
    // the keeper is a. The first row starts with b selected, and adding a would take the whole
    // group, so the selection stays at b and the error is set. The second starts with a selected,
    // and toggling b releases a, so one copy still remains.
    struct Case {
        std::string name;
        Ids selection;
        Ids folders;
        std::function<void(ScanViewModel&)> act;
        Ids expectedSelection;
        Ids expectedFolders;
        bool refused;
    } cases[] = {
        {"toggling the keeper while the other copy is selected is refused", {other}, {},
         [&](ScanViewModel& m) { m.toggleAssetSelection(asset(keeper)); }, {other}, {}, true},
        {"toggling the other copy while the keeper is selected swaps them", {keeper}, {},
         [&](ScanViewModel& m) { m.toggleAssetSelection(asset(other)); }, {other}, {}, false},
        {"toggling a selected copy unselects it", {other, "c"}, {},
         [&](ScanViewModel& m) { m.toggleAssetSelection(asset(other)); }, {"c"}, {}, false},
        {"toggling a protected copy is ignored", {}, {},
         [&](ScanViewModel& m) {
             // The flag is set on a copy, so the model's own asset stays unprotected and the
             // toggle is ignored purely because of the asset passed in.
             VideoAsset protectedCopy = asset(other);
             protectedCopy.isProtected = true;
             m.toggleAssetSelection(protectedCopy);
         },
         {}, {}, false},
        {"toggling drops the selected folders that hold the copy", {}, {keeperFolder, at("z")},
         [&](ScanViewModel& m) { m.toggleAssetSelection(asset(keeper)); }, {keeper}, {at("z")}, false},
        {"clearing empties both selections", {"c"}, {at("z")}, [](ScanViewModel& m) { m.clearCleanupSelection(); },
         {}, {}, false},
    };
    for (const auto& c : cases) {
        // All rows share one model, so selection, folders and error are reset each time. Without
        // the error reset, the refusal from the first row would still be there when the second row
        // expects none.
        model->setSelectedAssetIDs(c.selection);
        model->setSelectedFolderPaths(c.folders);
        model->setErrorMessage(std::nullopt);
        c.act(*model);
        settle();
        EXPECT_EQ(model->selectedAssetIDs(), c.expectedSelection) << c.name;
        EXPECT_EQ(model->selectedFolderPaths(), c.expectedFolders) << c.name;
        EXPECT_EQ(model->errorMessage(), c.refused ? std::optional<std::string>(refusal) : std::nullopt) << c.name;
    }
}

TEST_F(ScanViewModelSelectionTest, SmartSelectKeepsManualKeepersAndDropsFolderSelections) {
    // Makes b the keeper regardless of the policy's own suggestion, so the outcome of Smart Select
    // for this group is fixed: b stays and a is selected.
    model->makeKeeper(asset("b"));
    EXPECT_EQ(model->manualKeeperAssetIDs(), Ids{"b"});
    EXPECT_EQ(groupHolding("b").suggestedKeepAssetID, std::optional<std::string>("b"));
    // A folder is selected beforehand so that its removal by Smart Select can be observed.
    model->setSelectedFolderPaths({at("z")});
    model->smartSelect();
    model->smartSelect(); // pressed twice: the first task is replaced
    settle();
    EXPECT_FALSE(model->selectedAssetIDs().contains("b"));
    EXPECT_TRUE(model->selectedAssetIDs().contains("a"));
    EXPECT_TRUE(model->selectedFolderPaths().empty());
    // A manual keeper cannot be toggled into the selection.
    model->toggleAssetSelection(asset("b"));
    EXPECT_FALSE(model->selectedAssetIDs().contains("b"));
}

TEST_F(ScanViewModelSelectionTest, BundleActionsRepairEachGroupSeparately) {
    // K inside a bundle is the suggested keeper, O lies outside it.
    const VideoAsset k = test::AssetBuilder("k", at("Lib.photoslibrary/k.mov")).size(60).inBundle();
    const VideoAsset o = test::AssetBuilder("o", at("o.mp4")).size(60);
    // The list is copied, extended and handed back through setGroups(), so the vector the model
    // already holds is not altered in place.
    auto groups = std::make_shared<std::vector<MatchGroup>>(*model->groups());
    groups->push_back(MatchGroup{"ko", {k, o}, {test::decision("k", "o", MatchKind::exact)}, "k"});
    model->setGroups(groups);
    BundleSummary bundle;
    bundle.context = *k.bundleContext;
    bundle.assets = {k};

    model->setSelectedAssetIDs({});
    model->setSelectedFolderPaths({at("z")});
    // With nothing selected, this adds k, and o remains as the surviving copy, so no repair is
    // needed. The folder selection is dropped as well, which is why it is set again before
    // keepBundleVideos().
    model->selectBundleCopies(bundle);
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"k"});
    EXPECT_TRUE(model->selectedFolderPaths().empty());
    model->selectOutsideDuplicates(bundle);
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"o"}); // O added, K unselected by the repair
    model->setSelectedFolderPaths({at("z")});
    // The bundle's video k is already unselected, so the asset selection stays at o and only the
    // folder selection changes.
    model->keepBundleVideos(bundle);
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"o"});
    EXPECT_TRUE(model->selectedFolderPaths().empty());
    settle();
}

TEST_F(ScanViewModelSelectionTest, AWholeFolderSelectionThatWouldEmptyAGroupIsRefused) {
    // Both copies of a group in one folder: selecting that folder whole would move every copy.
    const VideoAsset p = test::AssetBuilder("p", at("x/inner/p.mp4")).size(10);
    const VideoAsset q = test::AssetBuilder("q", at("x/inner/q.mp4")).size(10);
    auto groups = std::make_shared<std::vector<MatchGroup>>(*model->groups());
    groups->push_back(MatchGroup{"pq", {p, q}, {test::decision("p", "q", MatchKind::exact)}, "p"});
    model->setGroups(groups);
    model->setSelectedAssetIDs({"q"});
    settle();
    FolderCleanupCandidate candidate;
    candidate.folderPath = at("x/inner");
    // The counts describe a folder with one known video, already selected, so the candidate by
    // itself qualifies for a whole-folder move. The groups tell more: p is in the same folder, so
    // taking it along with q would leave group pq with no copy.
    candidate.selectedAssetIDs = {"q"};
    candidate.knownVideoCount = 1;
    candidate.selectedKnownVideoCount = 1;
    candidate.isInsideAuthorizedRoot = true;
    // Confirms that the candidate qualifies, so the refusal below comes from the group rule and
    // not from the candidate.
    ASSERT_TRUE(candidate.canTrashWholeFolder());
    model->toggleFolderSelection(candidate);
    settle();
    EXPECT_EQ(model->errorMessage(),
              std::optional<std::string>("The selection would move every copy from 1 duplicate group. Nothing was "
                                         "moved to Trash. Keep at least one copy in each group and try again."));
    EXPECT_TRUE(model->selectedFolderPaths().empty());
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"q"});
}

TEST_F(ScanViewModelSelectionTest, ProtectingAFolderPrunesTheSelectionAndPersists) {
    // Cache rows for the grouped files, so their protected column can be seen.
    for (const auto& asset : {a, b, c, d}) {
        dir.write(fs::relative(asset.url.fsPath(), dir.path()).string(), "video bytes");
        model->libraryStore().save(asset, std::nullopt);
    }
    model->setSelectedAssetIDs({"a", "d"});
    // Covers the folder about to be protected, its parent and a folder nested in it, to show which
    // of them survive.
    model->setSelectedFolderPaths({at("x"), root.string(), at("x/inner")});
    model->protectFolderPath(at("x") + "/"); // a trailing slash normalizes away
    // Protecting the same folder again must not add a second entry, either in the model or in the
    // stored list.
    model->protectFolderPath(at("x"));
    EXPECT_EQ(model->protectedFolders(), std::vector<std::string>{at("x")});
    EXPECT_EQ(SharedAppContainer::userDefaults().stringList("protectedFolderPaths.v1"),
              std::optional<std::vector<std::string>>(std::vector<std::string>{at("x")}));
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"d"});                 // a lies in x/
    EXPECT_EQ(model->selectedFolderPaths(), Ids{at("x/inner")});    // x itself and its parent dropped
    EXPECT_TRUE(asset("a").isProtected);
    EXPECT_TRUE(asset("c").isProtected);
    {
        // The inner scope closes this connection before the protection calls below change the
        // database again.
        SQLiteDatabase db(databasePath());
        EXPECT_EQ(test::valueOf(db, "SELECT protected FROM fingerprints WHERE path = '" + a.url.path() + "'"), "1");
        EXPECT_EQ(test::valueOf(db, "SELECT protected FROM fingerprints WHERE path = '" + b.url.path() + "'"), "0");
    }
    // Unprotecting the outer folder leaves files protected that a nested protected folder holds.
    model->protectFolderPath(root.string());
    // While the root is protected, all four files are covered. Once it is removed, a is still
    // covered by x, but b in y has no protected folder above it and is released.
    model->unprotectFolder(root.string());
    EXPECT_TRUE(asset("a").isProtected);
    EXPECT_FALSE(asset("b").isProtected);
    model->unprotectFolder(at("x"));
    EXPECT_FALSE(asset("a").isProtected);
    SQLiteDatabase db(databasePath());
    EXPECT_EQ(test::valueOf(db, "SELECT protected FROM fingerprints WHERE path = '" + a.url.path() + "'"), "0");
    settle();
}

// Protecting a folder marks its files at every depth in the cache; unprotecting it clears them at
// every depth too, so a later scan shows no file protected without a protected folder above it.
TEST_F(ScanViewModelSelectionTest, UnprotectingAFolderClearsTheCacheFlagAtEveryDepth) {
    for (const auto& asset : {a, b, c, d}) {
        dir.write(fs::relative(asset.url.fsPath(), dir.path()).string(), "video bytes");
        model->libraryStore().save(asset, std::nullopt);
    }
    // Opens a new connection on each call, so every check reads what is stored in the database at
    // that moment and not the model's memory.
    const auto storedFlag = [&](const VideoAsset& asset) {
        SQLiteDatabase db(databasePath());
        return test::valueOf(db, "SELECT protected FROM fingerprints WHERE path = '" + asset.url.path() + "'");
    };
    model->protectFolderPath(root.string());
    for (const auto& asset : {a, b, c, d}) EXPECT_EQ(storedFlag(asset), "1") << asset.id;
    model->unprotectFolder(root.string());
    for (const auto& asset : {a, b, c, d}) {
        EXPECT_EQ(storedFlag(asset), "0") << asset.id << " lies one folder below the unprotected one";
        // The loop variable hides the fixture's asset() method, so this-> is needed to reach it.
        EXPECT_FALSE(this->asset(asset.id).isProtected) << asset.id;
    }
    settle();
}

TEST_F(ScanViewModelSelectionTest, ProtectionRequestsDuringACleanupChangeNothing) {
    // While this flag is set, a protection request must leave both the list in memory and the
    // stored preference alone. The missing value checked below means the key was not written at
    // all, not even as an empty list.
    model->setIsPreparingTrashSelection(true);
    model->protectFolderPath(at("x"));
    EXPECT_TRUE(model->protectedFolders().empty());
    EXPECT_FALSE(SharedAppContainer::userDefaults().stringList("protectedFolderPaths.v1").has_value());
    model->setIsPreparingTrashSelection(false);
}

TEST_F(ScanViewModelSelectionTest, ChosenProtectedFoldersAreProtectedAndACancelChangesNothing) {
    // Answers are queued before the call that uses them, one per dialog. An empty optional stands
    // for a cancelled dialog.
    dialogs->answers.push_back(std::nullopt);
    model->chooseProtectedFolder();
    EXPECT_TRUE(model->protectedFolders().empty());
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(at("y"), true), FileURL(at("z"), true)});
    model->chooseProtectedFolder();
    EXPECT_EQ(dialogs->requests.back().prompt, "Protect");
    EXPECT_EQ(dialogs->requests.back().message, "Choose folders Smart Select should never select from.");
    EXPECT_TRUE(dialogs->requests.back().allowsMultipleSelection);
    EXPECT_EQ(model->protectedFolders(), (std::vector<std::string>{at("y"), at("z")}));
    settle();
}

TEST_F(ScanViewModelSelectionTest, SelectingEveryMovableFolderWithNoneMovableChangesNothing) {
    // Establishes the premise of the test. It also holds when there are no candidates at all.
    ASSERT_TRUE(std::none_of(model->folderCandidates().begin(), model->folderCandidates().end(),
                             [](const auto& candidate) { return candidate.canTrashWholeFolder(); }));
    model->setSelectedAssetIDs({"c"});
    // The refresh caused by the selection has to finish first. Only then does the idle state
    // checked below show that selecting all folders started no work of its own.
    settle();
    model->selectAllTrashableFolderCandidates();
    EXPECT_FALSE(model->isPreparingResultViews());
    EXPECT_EQ(model->selectedAssetIDs(), Ids{"c"});
    EXPECT_TRUE(model->selectedFolderPaths().empty());
}

// Smart Select never selects a probable match: the stored switch that once asked it to changes nothing.
TEST_F(ScanViewModelSelectionTest, TheSmartSelectSummaryFollowsTheSettings) {
    // The first two rows differ only in the probable switch and expect the same text. The third
    // turns off tagged files and bundles, and both then join the list of what is skipped.
    struct Case {
        bool probable, tagged, bundles;
        std::string expected;
    } cases[] = {
        {false, true, true, "Keeps one copy per group, only exact and same-video matches, and skips protected folders."},
        {true, true, true, "Keeps one copy per group, only exact and same-video matches, and skips protected folders."},
        {true, false, false, "Keeps one copy per group, only exact and same-video matches, and skips protected "
                             "folders, tagged files, media bundles."},
    };
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    for (const auto& c : cases) {
        // Stored values carry over from row to row, so all three are written each time.
        defaults.set(settingsKeys::includeProbableMatches, c.probable);
        defaults.set(settingsKeys::allowTaggedFiles, c.tagged);
        defaults.set(settingsKeys::allowBundleFiles, c.bundles);
        model->reloadPreferences();
        EXPECT_EQ(model->smartSelectionSummary(), c.expected);
    }
    settle();
}

TEST_F(ScanViewModelSelectionTest, ScalarsNotifyOnlyWhenTheyChange) {
    int errorNotices = 0;
    QObject::connect(model.get(), &ScanViewModel::errorChanged, [&] { ++errorNotices; });
    model->setErrorMessage("first");
    model->setErrorMessage("first");
    model->setErrorMessage(std::nullopt);
    // Starting with no error, the first call and the final clearing each notify, while repeating
    // the same text does not, which gives two.
    EXPECT_EQ(errorNotices, 2);
    EXPECT_EQ(model->property("errorMessage").toString(), "");
    model->setSelectedAssetIDs({"c"});
    settle();
    EXPECT_TRUE(model->isSelected("c"));
    EXPECT_FALSE(model->isSelected("a"));
    int selectionNotices = 0;
    QObject::connect(model.get(), &ScanViewModel::selectionChanged, [&] { ++selectionNotices; });
    const auto revisionBefore = model->cleanupResultsRevision();
    model->setSelectedAssetIDs({"c"}); // equal: no notice, yet a refresh
    EXPECT_EQ(selectionNotices, 0);
    // An unchanged selection is silent for listeners but still schedules a rebuild, so the
    // revision rises by one once it lands.
    EXPECT_TRUE(model->isPreparingResultViews());
    settle();
    EXPECT_EQ(model->cleanupResultsRevision(), revisionBefore + 1);
}

TEST_F(ScanViewModelSelectionTest, PreferredKeeperFoldersNormalizeDeduplicateAndReorder) {
    // The trailing slash on x is removed and the second y is dropped, so the first occurrences
    // keep their order: y, then x.
    dialogs->answers.push_back(std::vector<FileURL>{FileURL(at("y")), FileURL(at("x") + "/"), FileURL(at("y"))});
    model->choosePreferredKeeperFolder();
    EXPECT_EQ(model->preferredKeeperFolders(), (std::vector<std::string>{at("y"), at("x")}));
    EXPECT_EQ(dialogs->requests.back().prompt, "Prefer");
    dialogs->answers.push_back(std::nullopt); // cancelled: nothing changes
    model->choosePreferredKeeperFolder();
    EXPECT_EQ(model->preferredKeeperFolders().size(), 2U);
    model->removePreferredKeeperFolder(at("y"));
    EXPECT_EQ(model->preferredKeeperFolders(), std::vector<std::string>{at("x")});
    // The target offset counts positions in the original list, so 4 means the end. Taking out
    // positions 0 and 2 leaves 1 and 3, and the moved entries follow in their original order.
    EXPECT_EQ(ScanViewModel::movedEntries({"0", "1", "2", "3"}, {0, 2}, 4),
              (std::vector<std::string>{"1", "3", "0", "2"}));
    settle();
}

} // namespace
} // namespace veradon
