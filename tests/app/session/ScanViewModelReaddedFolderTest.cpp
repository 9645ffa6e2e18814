// A watched folder that leaves the list and comes back, with the application's model and the real
// agent: once added and scanned again it is watched by an agent that runs, whatever became of the
// agent and of the folder's stored root meanwhile, and Settings says what runs.

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>

#include "app/fileops/access/FolderAccessStore.hpp"
#include "app/presenters/settings/SettingsController.hpp"
#include "app/session/folders/FolderStoreSource.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "app/session/monitor/LoginItemController.hpp"
#include "app/session/monitor/MonitorWakePoster.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "support/AgentProcess.hpp"
#include "support/StoreTestSupport.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

std::filesystem::path agentDatabase() { return FingerprintStore::defaultDatabaseURL(); }

// The agent's login item, registered, over the real agent program: a resume starts the agent (as a
// child of this test, so that it ends with the test) unless an agent holds the agent's lock, as the
// installed login item does.
class ChildAgentLoginItem final : public LoginItemControlling {
public:
    void setMonitorEnabled(bool) override {}
    void resumeRegisteredMonitor() override {
        ++resumes;
        if (running()) return;
        agents.push_back(std::make_unique<test::AgentProcess>());
    }
    std::string statusDescription() const override { return "Enabled"; }

    static bool running() {
        return LoginItemController({VERADON_MONITOR_PROGRAM, {}, {}, MonitorWorkloadLease::lockPath(agentDatabase(), "monitor-lock")})
            .isAgentRunning();
    }

    int resumes = 0;
    std::vector<std::unique_ptr<test::AgentProcess>> agents;
};

class ScanViewModelReaddedFolderTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        ASSERT_FALSE(ChildAgentLoginItem::running()) << "an agent of an earlier test still runs";
        // The agent's database, which it shares with the application, starts empty, and so does the
        // application's own folder list.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(agentDatabase().string() + suffix);
        SharedAppContainer::userDefaults().remove(FolderAccessStore::kFoldersKey);
        enableMonitor();
        scan.result.progress.currentFile = "done";
    }
    void TearDown() override {
        SharedAppContainer::userDefaults().remove(FolderAccessStore::kFoldersKey);
        SessionTest::TearDown();
    }

    // The application's folder list (with the bookmarks the agent resolves), the real agent behind
    // the login item, the agent's database.
    ScanViewModelEnvironment agentEnvironment() {
        ScanViewModelEnvironment env = environment(false);
        env.folders = nullptr;
        env.loginItems = loginItem;
        return env;
    }
    std::unique_ptr<ScanViewModel> applicationModel() {
        return std::make_unique<ScanViewModel>(ScanViewModelRole::applicationRuntime, false, agentDatabase(),
                                               agentEnvironment());
    }
    std::string query(const std::string& sql) {
        SQLiteDatabase db(agentDatabase());
        return test::valueOf(db, sql);
    }
    std::string rootOf(const fs::path& folder, const std::string& column) {
        return query("SELECT " + column + " FROM library_roots WHERE path = '" + folder.string() + "'");
    }
    std::optional<MonitorStatus> status() {
        FingerprintStore store(agentDatabase());
        return store.monitorStatus();
    }
    std::string statusText() {
        const auto current = status();
        return (current ? Json(*current).dump() : std::string("no status")) + ", lock " +
               (ChildAgentLoginItem::running() ? "held" : "free") + ", roots " +
               query("SELECT group_concat(path || ':' || monitor_enabled, ' ') FROM library_roots");
    }
    // An agent runs and watches `roots` folders (whether it also works through its queue or waits
    // for the application's file operation).
    bool agentWatches(std::int32_t roots) {
        const auto current = status();
        return current && current->isProcessAlive() && current->state != MonitorStatus::State::stopped &&
               current->availableRoots == roots && current->unavailableRoots == 0 && ChildAgentLoginItem::running();
    }
    // Choose Folder › the folder, and the model told.
    void add(const fs::path& folder) {
        dialogs->answers.push_back(std::vector<FileURL>{FileURL(folder.string(), true)});
        model->chooseFolder();
        ASSERT_TRUE(test::waitUntil([&] {
            const auto& listed = model->authorizedFolders();
            return std::any_of(listed.begin(), listed.end(), [&](const auto& f) { return f.path == folder.string(); });
        }));
    }
    void removeAll() {
        model->forgetAuthorizedFolders();
        ASSERT_TRUE(test::waitUntil([&] { return model->authorizedFolders().empty(); }));
    }
    void scanAll() {
        model->startScan();
        ASSERT_TRUE(model->isScanning());
        ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan() && !model->isScanning(); }));
    }

    const fs::path home = fs::canonical(dir.path());
    std::shared_ptr<ChildAgentLoginItem> loginItem = std::make_shared<ChildAgentLoginItem>();
    std::unique_ptr<ScanViewModel> model;
};

TEST_F(ScanViewModelReaddedFolderTest, AFolderAddedAndScannedAgainIsWatchedByARunningAgentAndSettingsSaysSo) {
    struct Case {
        const char* name;
        // Takes the only folder out of the list (and whatever else happens before it comes back);
        // returns the folder added again.
        std::function<fs::path(const fs::path&)> leave;
        bool agentEnds; // the agent is ended while the folder is away
    };
    const auto removeWithItsButton = [&] { model->removeFolder(model->authorizedFolders().at(0)); };
    const std::vector<Case> cases{
        {"removed with its ×", [&](const fs::path& folder) { removeWithItsButton(); return folder; }, false},
        {"removed, and the agent ended meanwhile", [&](const fs::path& folder) { removeWithItsButton(); return folder; },
         true},
        {"Forget Folders", [&](const fs::path& folder) { model->forgetAuthorizedFolders(); return folder; }, true},
        {"removed, then renamed on disk",
         [&](const fs::path& folder) {
             removeWithItsButton();
             const fs::path renamed = folder.parent_path() / (folder.filename().string() + " renamed");
             fs::rename(folder, renamed);
             return renamed;
         },
         true},
        {"excluded from watching, then removed",
         [&](const fs::path& folder) {
             model->setLibraryRootMonitoring(false, rootOf(folder, "id"));
             EXPECT_EQ(rootOf(folder, "monitoring_choice"), "excluded");
             removeWithItsButton();
             return folder;
         },
         false},
        {"removed, and the scan cache cleared meanwhile (a baseline is due)",
         [&](const fs::path& folder) {
             removeWithItsButton();
             bool cleared = false;
             model->clearFingerprintCache([&](std::optional<std::string> error) {
                 EXPECT_FALSE(error.has_value()) << *error;
                 cleared = true;
             });
             EXPECT_TRUE(test::waitUntil([&] { return cleared; }));
             EXPECT_EQ(rootOf(folder, "baseline_pending"), "1");
             return folder;
         },
         true},
        {"removed while its stored identity names another disk",
         [&](const fs::path& folder) {
             removeWithItsButton();
             SQLiteDatabase db(agentDatabase());
             db.execute("UPDATE library_roots SET event_volume_id = 'another-volume', last_event_id = 7, "
                        "initial_reconciliation_pending = 0 WHERE path = '" + folder.string() + "'");
             return folder;
         },
         false},
    };
    model = applicationModel();
    int caseNumber = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path videos = home / ("Videos " + std::to_string(++caseNumber));
        fs::create_directories(videos);
        add(videos);
        scanAll();
        ASSERT_TRUE(test::waitUntil([&] { return agentWatches(1); }))
            << "the folder is not watched before it leaves: " << statusText();

        const fs::path back = c.leave(videos);
        ASSERT_TRUE(test::waitUntil([&] { return model->authorizedFolders().empty(); }));
        ASSERT_TRUE(test::waitUntil([&] { return rootOf(videos, "monitor_enabled") == "0"; }));
        ASSERT_TRUE(test::waitUntil([&] { return !ChildAgentLoginItem::running() || agentWatches(0); })) << statusText();
        if (c.agentEnds && ChildAgentLoginItem::running()) {
            // Ended as a logout ends it; its status names it.
            const auto running = status();
            ASSERT_TRUE(running && running->processID > 0);
            ASSERT_EQ(::kill(running->processID, SIGTERM), 0);
            ASSERT_TRUE(test::waitUntil([] { return !ChildAgentLoginItem::running(); })) << "the agent did not end";
        }
        const int resumesBefore = loginItem->resumes;

        add(back);
        scanAll();
        EXPECT_EQ(rootOf(back, "monitor_enabled"), "1");
        EXPECT_EQ(rootOf(back, "monitoring_choice"), "automatic");
        {
            FingerprintStore store(agentDatabase());
            const auto configuration = store.monitorConfiguration();
            ASSERT_TRUE(configuration.has_value());
            EXPECT_TRUE(configuration->monitoring.enabled);
        }
        EXPECT_GT(loginItem->resumes, resumesBefore) << "the login item is asked to start the agent";
        ASSERT_TRUE(test::waitUntil([&] { return agentWatches(1); }))
            << "no agent watches the folder: " << statusText();

        // A byte copy put into the folder is queued by the agent.
        const fs::path copy = back / "copy.mp4";
        std::ofstream(dir.path() / "staging.tmp") << "the bytes of a video";
        fs::rename(dir.path() / "staging.tmp", copy);
        EXPECT_TRUE(test::waitUntil([&] { return query("SELECT COUNT(*) FROM incoming_queue WHERE path = '" + copy.string() + "'") == "1"; }))
            << "the copy was not queued";

        // Settings shows what runs: the monitor on, the folder watched, the agent watching it.
        SettingsController settings;
        settings.setModel(model.get());
        EXPECT_EQ(settings.monitorActionTitle().toStdString(), "Turn Off");
        ASSERT_TRUE(test::waitUntil([&] {
            return settings.monitorStatusDescription().contains("1 folder available, 0 unavailable");
        })) << settings.monitorStatusDescription().toStdString();
        QVariantMap row;
        ASSERT_TRUE(test::waitUntil([&] {
            for (const auto& entry : settings.libraryRoots()) {
                if (entry.toMap().value("path").toString().toStdString() == back.string()) row = entry.toMap();
            }
            return row.value("monitorEnabled").toBool();
        })) << "Settings shows the folder unwatched";
        EXPECT_EQ(row.value("monitorValue").toString().toStdString(), "Enabled");
        EXPECT_TRUE(row.value("automatic").toBool());

        // The next case starts without a folder.
        removeAll();
        ASSERT_TRUE(test::waitUntil([&] { return !ChildAgentLoginItem::running() || agentWatches(0); }));
    }
    EXPECT_FALSE(model->errorMessage().has_value()) << *model->errorMessage();
    MonitorWakePoster::waitForPosts();
}

// A window opened before the monitor was switched on in another window holds its settings from
// then: its scan still has the folder watched and hands the agent the monitor as it is switched.
TEST_F(ScanViewModelReaddedFolderTest, AScanInAWindowOpenedBeforeTheMonitorWasSwitchedOnKeepsItOn) {
    resetSettings();
    const fs::path videos = home / "Videos";
    fs::create_directories(videos);
    ASSERT_TRUE(FolderStoreSource(SharedAppContainer::userDefaults()).addFolder(FileURL(videos.string(), true)));
    auto window = std::make_unique<ScanViewModel>(ScanViewModelRole::windowSession, false, agentDatabase(), agentEnvironment());
    enableMonitor(); // switched on in the settings window; this window's model was not told

    window->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return window->hasCompletedScan(); }));
    EXPECT_EQ(rootOf(videos, "monitor_enabled"), "1");
    FingerprintStore store(agentDatabase());
    const auto configuration = store.monitorConfiguration();
    ASSERT_TRUE(configuration.has_value());
    EXPECT_TRUE(configuration->monitoring.enabled);
    EXPECT_GE(loginItem->resumes, 1);
    MonitorWakePoster::waitForPosts();
}

} // namespace
} // namespace veradon
