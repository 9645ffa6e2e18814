#include <gtest/gtest.h>

#include <unistd.h>

#include "app/session/MonitorWakePoster.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "support/StoreTestSupport.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

class ScanViewModelMonitorTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        library = dir.path() / "library";
        fs::create_directories(library);
        folders->add(library);
    }
    std::string query(const std::string& sql) {
        SQLiteDatabase db(databasePath());
        return test::valueOf(db, sql);
    }
    void execute(const std::string& sql) {
        SQLiteDatabase db(databasePath());
        db.execute(sql);
    }
    std::string rootRow(const fs::path& path) {
        return query("SELECT monitor_enabled || ',' || comparison_enabled || ',' || monitoring_choice || ',' || "
                     "IFNULL(last_indexed_at, 'none') FROM library_roots WHERE path = '" + path.string() + "'");
    }

    fs::path library;
};

TEST_F(ScanViewModelMonitorTest, ANewFolderBecomesAWatchedRootOnlyOnceAScanIndexedIt) {
    enableMonitor();
    scan.result.progress.currentFile = "done";
    auto model = makeModel(false);
    EXPECT_EQ(rootRow(library), "0,1,automatic,none");
    ASSERT_EQ(model->libraryRoots().size(), 1U);
    EXPECT_EQ(model->libraryRoots()[0].id, folders->list[0].id);

    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
    EXPECT_EQ(query("SELECT monitor_enabled FROM library_roots"), "1");
    EXPECT_NE(query("SELECT last_indexed_at FROM library_roots"), "NULL");
}

TEST_F(ScanViewModelMonitorTest, TheWatchFlagFollowsTheChoiceAndIndexDateOnlyWhileTheMonitorIsEnabled) {
    { auto first = makeModel(false); } // creates the schema and the library's own root
    struct Root {
        const char* name;
        const char* choice;
        bool indexed;
        const char* enabledWithMonitor;
    } roots[] = {
        {"excluded-indexed", "excluded", true, "0"},
        {"included-never-indexed", "included", false, "1"},
        {"automatic-indexed", "automatic", true, "1"},
        {"automatic-never-indexed", "automatic", false, "0"},
    };
    for (const auto& root : roots) {
        execute(std::string("INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, "
                            "comparison_enabled, last_indexed_at, updated_at, monitoring_choice) VALUES ('") +
                root.name + "', x'00', 'r', '/roots/" + root.name + "', 7, 1, " + (root.indexed ? "1000" : "NULL") +
                ", 0, '" + root.choice + "')");
    }
    // Monitor off: the statement does not run; stored flags stay as they are.
    { auto off = makeModel(false); }
    for (const auto& root : roots) {
        EXPECT_EQ(query(std::string("SELECT monitor_enabled FROM library_roots WHERE id = '") + root.name + "'"), "7")
            << root.name;
    }
    enableMonitor();
    { auto on = makeModel(false); }
    for (const auto& root : roots) {
        EXPECT_EQ(query(std::string("SELECT monitor_enabled FROM library_roots WHERE id = '") + root.name + "'"),
                  root.enabledWithMonitor)
            << root.name;
    }
}

TEST_F(ScanViewModelMonitorTest, TheApplicationModelPublishesTheConfigurationAndAReloadCommand) {
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorPaused, true);
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    const Json configuration = Json::parse(query("SELECT CAST(value AS TEXT) FROM monitor_values WHERE key = 'configuration'"));
    EXPECT_EQ(configuration.at("monitoring").at("paused"), true);
    EXPECT_EQ(configuration.at("monitoring").at("enabled"), false);
    EXPECT_TRUE(configuration.contains("scanHiddenFiles"));
    EXPECT_TRUE(configuration.contains("scanInsideMediaBundles"));
    const auto commands = [&] {
        SQLiteDatabase db(databasePath());
        return test::rowsOf(db, "SELECT CAST(payload AS TEXT) FROM monitor_commands");
    }();
    ASSERT_FALSE(commands.empty());
    EXPECT_EQ(Json::parse(commands.back()).at("action"), "reload");
    // A window model does none of the monitor wiring.
    execute("DELETE FROM monitor_commands");
    auto window = makeModel(false, ScanViewModelRole::windowSession);
    EXPECT_EQ(query("SELECT COUNT(*) FROM monitor_commands"), "0");
}

TEST_F(ScanViewModelMonitorTest, TheChangedNotificationRefreshesTheMirrors) {
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    EXPECT_FALSE(model->monitorStatus().has_value());
    EXPECT_EQ(model->monitorStatusDescription(), "Background monitor is not running.");
    MonitorStatus status;
    status.state = MonitorStatus::State::paused;
    status.processID = ::getpid();
    status.availableRoots = 2;
    status.unavailableRoots = 1;
    status.preparationCount = 5;
    execute("INSERT OR REPLACE INTO monitor_values (key, value) VALUES ('status', CAST('" + Json(status).dump() +
            "' AS BLOB))");
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(MonitorIPC::changed));
    ASSERT_TRUE(test::waitUntil([&] { return model->monitorStatus().has_value(); }));
    EXPECT_FALSE(model->isIncomingMonitorRunning()); // alive but paused
    EXPECT_EQ(model->monitorStatusDescription(), "Paused 2 folders available, 1 unavailable, 5 videos preparing.");
    EXPECT_EQ(model->incomingQueueSummary(), "0 waiting, 0 metadata checked, 0 pending full verification, 0 completed.");
}

TEST_F(ScanViewModelMonitorTest, AFailedLoginItemRegistrationSwitchesTheMonitorOffAgain) {
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    loginItems->failure = "not allowed";
    enableMonitor();
    model->reloadPreferences();
    EXPECT_EQ(loginItems->registrations, std::vector<bool>{true});
    EXPECT_FALSE(SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled));
    EXPECT_FALSE(model->settings().incomingMonitorEnabled);
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("Could not update the login item: not allowed"));

    loginItems->failure.reset();
    enableMonitor();
    model->reloadPreferences();
    EXPECT_EQ(loginItems->registrations, (std::vector<bool>{true, true}));
    EXPECT_EQ(loginItems->resumes, 1);
    MonitorWakePoster::waitForPosts();
}

} // namespace
} // namespace veradon
