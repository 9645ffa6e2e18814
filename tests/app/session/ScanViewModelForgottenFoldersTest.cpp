/*
 * Checks that folders leaving the authorized list lose their monitoring while their rows in
 * library_roots survive. The fixture adds two folders, turns the monitor on and completes a scan,
 * which leaves both roots watched. The single test then takes the folders away one after the other
 * on the same model, and compares the database, the queued monitor commands and the value Settings
 * shows.
 */
#include <gtest/gtest.h>

#include <functional>

#include "app/presenters/settings/SettingsController.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/StoreTestSupport.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// The application's model over two watched folders (both indexed by a scan, the monitor on), and
// what forgetting or removing folders does to their roots, the agent's commands and Settings.
class ScanViewModelForgottenFoldersTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        for (const auto& folder : {library, other}) {
            fs::create_directories(folder);
            folders->add(folder);
        }
        // The monitor is on before the model scans, so that indexing leaves both roots with
        // monitor_enabled set to 1.
        enableMonitor();
        scan.result.progress.currentFile = "done";
        model = makeModel(false, ScanViewModelRole::applicationRuntime);
        model->startScan();
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
        // Without this starting state, a later "0" would not show that anything had stopped.
        ASSERT_EQ(watched(library), "1");
        ASSERT_EQ(watched(other), "1");
    }
    std::string query(const std::string& sql) {
        SQLiteDatabase db(databasePath());
        return test::valueOf(db, sql);
    }
    std::string watched(const fs::path& folder) {
        return query("SELECT monitor_enabled FROM library_roots WHERE path = '" + folder.string() + "'");
    }
    // The cast lets LIKE search the payload as text even if it is stored as a blob.
    std::string reloads() { return query("SELECT COUNT(*) FROM monitor_commands WHERE CAST(payload AS TEXT) LIKE '%reload%'"); }
    // What Settings shows for the folder's root.
    QString settingsMonitorValue(const fs::path& folder) {
        // A new controller for each call reads the model's present state, with nothing kept from
        // an earlier case.
        SettingsController settings;
        settings.setModel(model.get());
        for (const auto& row : settings.libraryRoots()) {
            const auto map = row.toMap();
            if (map.value("path").toString().toStdString() == folder.string()) return map.value("monitorValue").toString();
        }
        // Matches neither "Enabled" nor "Disabled", so a missing root fails the comparison with a
        // readable value.
        return "no row";
    }

    // Both paths derive from the base fixture's directory, which is constructed before these
    // members.
    const fs::path library = dir.path() / "library";
    const fs::path other = dir.path() / "other";
    std::unique_ptr<ScanViewModel> model;
};

TEST_F(ScanViewModelForgottenFoldersTest, AFolderThatLeavesTheListStopsBeingWatchedAndTheAgentIsTold) {
    struct Case {
        std::string name;
        std::function<void()> act;
        std::vector<fs::path> forgotten;
        std::vector<fs::path> kept;
    };
    // The order matters: the first case removes the library folder, so the second finds just the
    // other one left to forget.
    const std::vector<Case> cases{
        {"removing one folder from the window's list", [&] { model->removeFolder(model->authorizedFolders()[0]); },
         {library}, {other}},
        {"Forget authorized folders", [&] { model->forgetAuthorizedFolders(); }, {other}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string reloadsBefore = reloads();
        c.act();
        ASSERT_TRUE(test::waitUntil([&] { return watched(c.forgotten[0]) == "0"; }));
        for (const auto& folder : c.forgotten) {
            EXPECT_EQ(watched(folder), "0") << folder;
            // The root stays, with its files' rows; it is watched again only once added and indexed anew.
            EXPECT_EQ(query("SELECT monitoring_choice || ',' || IFNULL(last_indexed_at, 'none') FROM library_roots "
                            "WHERE path = '" + folder.string() + "'"),
                      "automatic,none");
            EXPECT_EQ(settingsMonitorValue(folder), "Disabled");
        }
        for (const auto& folder : c.kept) {
            EXPECT_EQ(watched(folder), "1") << folder;
            EXPECT_EQ(settingsMonitorValue(folder), "Enabled");
        }
        // Compared as numbers, because as text "10" would sort before "9". The count is taken anew
        // for each case, so an earlier reload command cannot satisfy a later one.
        EXPECT_GT(std::stoi(reloads()), std::stoi(reloadsBefore)) << "the agent is told at once";
    }
    EXPECT_EQ(query("SELECT COUNT(*) FROM library_roots"), "2");
}

} // namespace
} // namespace veradon
