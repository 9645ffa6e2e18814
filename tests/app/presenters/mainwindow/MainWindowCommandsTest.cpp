/*
 * These tests cover the menu commands of the main window: which items are enabled, what their
 * titles say and what triggering them does. The fixture feeds a prepared scan result to the models
 * and replaces the window actions with callbacks that write to a list. Commands are built on a
 * runtime model, while most menu items act on a second model that a test creates and focuses.
 * Scans and result views finish asynchronously, so tests wait for them before they read the rules.
 */
#include <gtest/gtest.h>

#include <map>

#include "app/presenters/mainwindow/MainWindowCommands.hpp"
#include "app/session/scan/ScanSettingsError.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "core/matching/GroupAssembler.hpp"
#include "support/VideoAssetFixtures.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The items that act on the focused window's model, in menu order.
const std::vector<std::string> kFocusedItems = {"newAnalysis",  "loadScan",     "chooseFolder",
                                                "toggleScan",   "stopScan",     "moveToFolder",
                                                "selectSafeDuplicates", "clearCleanupSelection", "leaveUnchanged"};

// A completed result with one exact group (a, b) and one probable group (c, d).
class MainWindowCommandsTest : public test::SessionTest {
protected:
    // The folder is added before any model is made, so that models reading the stored folders find
    // it. The four videos exist only as asset records; no files are written for them.
    void SetUp() override {
        SessionTest::SetUp();
        root = dir.path() / "library";
        fs::create_directories(root);
        folders->add(root);
        const VideoAsset a = test::AssetBuilder("a", (root / "a.mp4").string()).size(100);
        const VideoAsset b = test::AssetBuilder("b", (root / "b.mp4").string()).size(90);
        const VideoAsset c = test::AssetBuilder("c", (root / "c.mp4").string()).size(80);
        const VideoAsset d = test::AssetBuilder("d", (root / "d.mp4").string()).size(70);
        scan.result.assets = {a, b, c, d};
        scan.result.decisions = {test::decision("a", "b", MatchKind::exact), test::decision("c", "d", MatchKind::exact)};
        // The groups are assembled from the same assets and decisions with the default keeper
        // policy, so the three parts of the prepared result agree with each other.
        scan.result.groups =
            GroupAssembler(AppSettingsSnapshot{}.keeperPolicy()).groups(scan.result.assets, scan.result.decisions);
        runtime = makeModel(true, ScanViewModelRole::applicationRuntime);
        // Each callback only records a word, so a test can check which window action ran and in
        // what order without opening anything.
        MainWindowCommands::Windows windows;
        windows.openWindow = [this](const QString& identifier) { opened.push_back(identifier.toStdString()); };
        windows.showAbout = [this] { opened.push_back("about"); };
        windows.openSettings = [this] { opened.push_back("settings"); };
        windows.newMainWindow = [this] { opened.push_back("new window"); };
        windows.quit = [this] { opened.push_back("quit"); };
        commands = std::make_unique<MainWindowCommands>(*runtime, windows);
    }
    // The commands go first because they were built on the runtime model and may have a focused
    // model; the models then go before the base fixture that supplied their surroundings.
    void TearDown() override {
        commands.reset();
        model.reset();
        runtime.reset();
        SessionTest::TearDown();
    }

    // Waits for completion and then for the result views, since enabled items depend on both. A
    // failed ASSERT leaves only this helper, so the calling test carries on after it.
    void completeScan() {
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        settle();
    }
    // Call this after anything that changes the results or the selection; reading the rules
    // earlier could see views that are still being prepared.
    void settle() { ASSERT_TRUE(test::waitUntil([&] { return !model->isPreparingResultViews(); })); }
    // Reads the enabled state of every focused item at once, in the same form that rules builds.
    std::map<std::string, bool> focusedRules() const {
        std::map<std::string, bool> rules;
        for (const auto& item : kFocusedItems) rules[item] = commands->isEnabled(QString::fromStdString(item));
        return rules;
    }
    // Starts with every focused item off and turns on the listed ones. Comparing whole maps
    // therefore also checks that nothing else is enabled, and a misspelt name adds a key that
    // makes the comparison fail.
    static std::map<std::string, bool> rules(std::initializer_list<std::string> enabled) {
        std::map<std::string, bool> result;
        for (const auto& item : kFocusedItems) result[item] = false;
        for (const auto& item : enabled) result[item] = true;
        return result;
    }

    fs::path root;
    std::unique_ptr<ScanViewModel> runtime;
    std::unique_ptr<ScanViewModel> model;
    std::unique_ptr<MainWindowCommands> commands;
    std::vector<std::string> opened;
};

TEST_F(MainWindowCommandsTest, WithoutAFocusedModelOnlyTheApplicationItemsWork) {
    EXPECT_EQ(focusedRules(), rules({}));
    EXPECT_EQ(commands->scanCommandTitle(), "Start Scan");
    for (const char* item : {"about", "addedFilesReview", "resumeMonitor", "help", "settings", "newWindow", "quit"}) {
        EXPECT_TRUE(commands->isEnabled(item)) << item;
    }
    EXPECT_FALSE(commands->isEnabled("pauseMonitor")) << "the monitor does not run";
    EXPECT_FALSE(commands->isEnabled("checkForUpdates")) << "no update manager";
    // An unknown identifier counts as disabled and does not raise an error.
    EXPECT_FALSE(commands->isEnabled("no such item"));
    for (const auto& item : kFocusedItems) commands->trigger(QString::fromStdString(item)); // nothing to act on
    EXPECT_TRUE(opened.empty());
}

// A build that cannot update itself keeps the item off; a waiting release turns it into the way to
// the update dialog, whatever can be checked.
TEST_F(MainWindowCommandsTest, TheUpdateItemFollowsTheUpdateManager) {
    SoftwareUpdateManager::Environment environment;
    environment.testMode = true; // no engine, as in a build without a feed
    SoftwareUpdateManager updates(environment);
    commands->setUpdateManager(&updates);
    EXPECT_FALSE(commands->isEnabled("checkForUpdates"));
    EXPECT_EQ(commands->updateCommandTitle(), "Check for Updates…");
    // Triggering the disabled item must have no effect, so no window is recorded.
    commands->trigger("checkForUpdates");
    EXPECT_TRUE(opened.empty());

    // Views use the revision to notice changes, so it is kept here to show that the manager's news
    // raises it.
    const int revision = commands->revision();
    // Reports a release as ready to install. The checksum is filled with 64 letters between the
    // two pieces of JSON text, and the callback that would install it does nothing.
    updates.willInstallUpdateOnQuit(UpdateManifest::decode(R"({"version": "2.4", "build": 12, "architecture": "x86_64",
        "archiveURL": "https://updates.example.test/r.tar.xz", "length": 1, "sha256": ")" + std::string(64, 'a') + "\"}"),
                                    [] {});
    EXPECT_GT(commands->revision(), revision);
    EXPECT_TRUE(commands->isEnabled("checkForUpdates"));
    EXPECT_EQ(commands->updateCommandTitle(), "Update ready – installs when you quit");
    commands->trigger("checkForUpdates");
    EXPECT_EQ(opened, std::vector<std::string>{"software-update"});
    EXPECT_EQ(updates.checkStatus().phase, UpdateCheckStatus::Phase::ready); // no new check started
    EXPECT_EQ(updates.checkStatus().version, "2.4");
    // The manager is local to this test while the commands live until TearDown, so the link is cut
    // before the manager is destroyed.
    commands->setUpdateManager(nullptr);
}

TEST_F(MainWindowCommandsTest, TheRulesFollowTheFocusedModel) {
    // Removes the folder that SetUp added, so the first model has nothing to scan and toggleScan
    // must stay off.
    folders->list.clear();
    model = makeModel();
    commands->setFocusedModel(model.get());
    EXPECT_EQ(focusedRules(), rules({"newAnalysis", "loadScan", "chooseFolder"})) << "no folders, no result";

    folders->add(root);
    model.reset();
    model = makeModel(false); // a model that reads its folders
    ASSERT_EQ(model->authorizedFolders().size(), 1U);
    commands->setFocusedModel(model.get());
    const int before = commands->revision();
    completeScan();
    EXPECT_GT(commands->revision(), before) << "the views are told to ask again";
    model->clearCleanupSelection(); // a finished scan selects the first group's copies
    settle();
    EXPECT_EQ(focusedRules(), rules({"newAnalysis", "loadScan", "chooseFolder", "toggleScan", "selectSafeDuplicates"}));

    // Selecting b leaves a in the same group, so the move is allowed and there is now a selection
    // to clear.
    model->setSelectedAssetIDs({"b"});
    settle();
    EXPECT_EQ(focusedRules(), rules({"newAnalysis", "loadScan", "chooseFolder", "toggleScan", "moveToFolder",
                                     "selectSafeDuplicates", "clearCleanupSelection"}));

    // With a and b both selected their group keeps no copy, which makes the plan unsafe and turns
    // the move off. Clearing stays available, as it is the way out of that selection.
    model->setSelectedAssetIDs({"a", "b"});
    settle();
    EXPECT_FALSE(model->cleanupPlan().isSafeToMove());
    EXPECT_FALSE(commands->isEnabled("moveToFolder")) << "a group would lose its last copy";
    EXPECT_TRUE(commands->isEnabled("clearCleanupSelection"));

    struct Busy {
        const char* name;
        std::function<void(ScanViewModel&, bool)> set;
        std::map<std::string, bool> expected;
    };
    // Both cleanup states switch everything off. An import blocks the items that would replace or
    // scan the results but leaves the selection items on; a and b are still selected here, so
    // there is something to clear.
    const std::vector<Busy> busy = {
        {"a cleanup moves files", [](ScanViewModel& m, bool on) { m.setIsMovingToTrash(on); }, rules({})},
        {"a cleanup is prepared", [](ScanViewModel& m, bool on) { m.setIsPreparingTrashSelection(on); }, rules({})},
        {"an archive is imported", [](ScanViewModel& m, bool on) { m.setIsImportingScanArchive(on); },
         rules({"selectSafeDuplicates", "clearCleanupSelection"})},
    };
    for (const auto& b : busy) {
        SCOPED_TRACE(b.name);
        b.set(*model, true);
        EXPECT_EQ(focusedRules(), b.expected);
        // Each state is switched off again so that the next row is tested by itself.
        b.set(*model, false);
    }

    // This item was off in all the sets above; a pending review request is what turns it on.
    model->setIncomingReviewRequest(IncomingReviewRequest(Uuid::random()));
    EXPECT_TRUE(commands->isEnabled("leaveUnchanged"));
}

TEST_F(MainWindowCommandsTest, TheScanItemFollowsARunningScan) {
    model = makeModel(false);
    commands->setFocusedModel(model.get());
    // Keeps the scan from finishing by itself, so the running and paused states can be examined
    // without a race.
    scan.holdAtEnd = true;
    commands->trigger("toggleScan");
    ASSERT_TRUE(model->isScanning());
    EXPECT_EQ(commands->scanCommandTitle(), "Pause Scan");
    EXPECT_EQ(focusedRules(), rules({"newAnalysis", "chooseFolder", "toggleScan", "stopScan"}))
        << "no archive is loaded while a scan runs";
    // The same item pauses a running scan instead of ending it, and a paused scan can still be
    // stopped.
    commands->trigger("toggleScan");
    EXPECT_TRUE(model->isPaused());
    EXPECT_EQ(commands->scanCommandTitle(), "Resume Scan");
    EXPECT_TRUE(commands->isEnabled("stopScan"));
    commands->trigger("stopScan");
    // The held scan can end only once it is released, and the model leaves the scanning state some
    // time later, hence the wait.
    scan.release();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isScanning(); }));
    EXPECT_EQ(commands->scanCommandTitle(), "Start Scan");
}

TEST_F(MainWindowCommandsTest, ItemsActOnTheFocusedModelAndTheWindows) {
    model = makeModel();
    commands->setFocusedModel(model.get());
    completeScan();
    commands->trigger("selectSafeDuplicates");
    settle();
    EXPECT_FALSE(model->selectedAssetIDs().empty());
    commands->trigger("clearCleanupSelection");
    settle();
    EXPECT_TRUE(model->selectedAssetIDs().empty());
    // Starting anew empties the groups at once; no wait is needed before the check.
    commands->trigger("newAnalysis");
    EXPECT_EQ(model->groups()->size(), 0U);

    // Help and the added files review go through openWindow and are recorded by window identifier,
    // while the other four have callbacks of their own. The recorded order must match the order of
    // triggering.
    for (const char* item : {"help", "addedFilesReview", "about", "settings", "newWindow", "quit"}) commands->trigger(item);
    EXPECT_EQ(opened, (std::vector<std::string>{"help-guide", "incoming-duplicates", "about", "settings", "new window", "quit"}));

    // The model is destroyed without telling the commands. They must notice this themselves and
    // return to the state without a focused model.
    model.reset();
    EXPECT_EQ(commands->focusedModel(), nullptr) << "a closed window's model is no longer focused";
    EXPECT_EQ(focusedRules(), rules({}));
}

TEST_F(MainWindowCommandsTest, LoadScanPutsAnEmptyImportOrAFailureIntoTheModel) {
    model = makeModel();
    commands->setFocusedModel(model.get());
    ScanArchiveImportSummary nothing;
    ScanArchiveImportSummary something;
    something.importedEntries = 3;
    struct Case {
        const char* name;
        std::function<void(ScanViewModel&, MainWindowCommands::ArchiveImportDone)> importer;
        std::optional<std::string> error;
    };
    // An importer reports through done with a summary, an exception or neither. No summary and no
    // exception means cancelled and leaves no error; a summary with 3 imported entries is a
    // success; an empty summary puts its own message into the model. The last row throws before
    // calling done, and that must end up as an error message too.
    const std::vector<Case> cases = {
        {"cancelled", [](ScanViewModel&, auto done) { done(std::nullopt, nullptr); }, std::nullopt},
        {"imported", [&](ScanViewModel&, auto done) { done(something, nullptr); }, std::nullopt},
        {"nothing imported", [&](ScanViewModel&, auto done) { done(nothing, nullptr); }, nothing.message()},
        {"failed", [](ScanViewModel&, auto done) { done(std::nullopt, std::make_exception_ptr(std::runtime_error("broken archive"))); },
         "broken archive"},
        {"refused at once",
         [](ScanViewModel&, auto) { throw ScanSettingsError(ScanSettingsError::Kind::exportInProgress); },
         ScanSettingsError::description(ScanSettingsError::Kind::exportInProgress)},
    };
    // By default the model's own import runs: it asks for the archive (cancelled here: nothing changes).
    commands->trigger("loadScan");
    ASSERT_EQ(dialogs->openRequests.size(), 1U);
    EXPECT_EQ(dialogs->openRequests.front().prompt, "Import");
    EXPECT_FALSE(model->errorMessage().has_value());

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the message of the previous row, which would otherwise be mistaken for the result
        // of this one.
        model->setErrorMessage(std::nullopt);
        int calls = 0;
        commands->setArchiveImporter([&](ScanViewModel& target, MainWindowCommands::ArchiveImportDone done) {
            ++calls;
            // The importer must receive the focused model and not the runtime model the commands
            // were built on.
            EXPECT_EQ(&target, model.get());
            c.importer(target, std::move(done));
        });
        commands->trigger("loadScan");
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(model->errorMessage(), c.error);
    }
}

} // namespace
} // namespace veradon
