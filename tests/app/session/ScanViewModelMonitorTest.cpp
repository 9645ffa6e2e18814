/*
 * Checks the model's side of the background monitor: what it stores for the agent, what it reads
 * back, and how the on/off switch treats the login item. The model and the agent share the library
 * database, so the tests read and plant rows there over their own connections: watch flags in
 * library_roots, the configuration and status in monitor_values, and commands in monitor_commands.
 * No real agent runs. A script that logs its starts takes its place, and a lock held by the test
 * makes the model believe that an agent is alive. Nothing consumes the commands, so a test deletes
 * the old rows before the step it measures.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/session/monitor/LoginItemController.hpp"
#include "app/session/monitor/MonitorWakePoster.hpp"
#include "app/session/SessionTestSupport.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/concurrency/BackgroundActivity.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/files/io/LockFile.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "support/IncomingEventFixtures.hpp"
#include "support/StoreTestSupport.hpp"
#include "support/Waiting.hpp"

namespace veradon {
namespace {

namespace fs = std::filesystem;

// One authorized folder, an empty library, with helpers that look at the database behind the
// model's back. Tests that only need to see registrations use the fake login items; those that
// need the autostart entry or agent starts use autostartLoginItems.
class ScanViewModelMonitorTest : public test::SessionTest {
protected:
    void SetUp() override {
        SessionTest::SetUp();
        library = dir.path() / "library";
        fs::create_directories(library);
        folders->add(library);
    }
    // Opens a connection for this one query, so it sees what the model has committed, not what the
    // model holds in memory.
    std::string query(const std::string& sql) {
        SQLiteDatabase db(databasePath());
        return test::valueOf(db, sql);
    }
    void execute(const std::string& sql) {
        SQLiteDatabase db(databasePath());
        db.execute(sql);
    }
    // One root as "watched,compared,choice,index date". The missing date is replaced by 'none'
    // because in SQL joining a NULL with || makes the whole text NULL.
    std::string rootRow(const fs::path& path) {
        return query("SELECT monitor_enabled || ',' || comparison_enabled || ',' || monitoring_choice || ',' || "
                     "IFNULL(last_indexed_at, 'none') FROM library_roots WHERE path = '" + path.string() + "'");
    }

    // The actions of the stored commands, oldest first.
    std::vector<std::string> commandActions() {
        // The payload is stored as a blob, hence the cast to text before parsing. Rowid order is
        // the order in which the commands were added.
        SQLiteDatabase db(databasePath());
        std::vector<std::string> actions;
        for (const auto& payload : test::rowsOf(db, "SELECT CAST(payload AS TEXT) FROM monitor_commands ORDER BY rowid")) {
            actions.push_back(Json::parse(payload).at("action").get<std::string>());
        }
        return actions;
    }
    Json storedConfiguration() {
        return Json::parse(query("SELECT CAST(value AS TEXT) FROM monitor_values WHERE key = 'configuration'"));
    }

    // The real login item over an autostart folder of this test's own, with a stand-in agent that
    // adds a line to "runs" each time it starts, and the agent's lock beside it.
    std::shared_ptr<LoginItemController> autostartLoginItems() {
        // The autostart folder is the test program's: an entry another test left is no registration here.
        fs::remove(containerPaths::configHome() / "autostart" / "veradon-monitor.desktop");
        const fs::path agent = dir.path() / "bin" / "veradon-monitor";
        fs::create_directories(agent.parent_path());
        // The stream is a temporary and closes at the end of this statement, so the script is
        // complete before it is made executable and started.
        std::ofstream(agent) << "#!/bin/sh\necho run >> \"" << runsFile().string() << "\"\n";
        ::chmod(agent.c_str(), 0755);
        // The entry and the lock lie in the test's own folder, so neither a real registration nor
        // a running agent of the user takes part.
        return std::make_shared<LoginItemController>(LoginItemController::Locations{
            agent, autostartEntry(), {}, agentLock()});
    }
    fs::path autostartEntry() const { return dir.path() / "config" / "autostart" / "veradon-monitor.desktop"; }
    fs::path runsFile() const { return dir.path() / "runs"; }
    // Locking this file from a test stands for a running agent; leaving it free stands for none.
    fs::path agentLock() const { return dir.path() / "agent.monitor-lock"; }
    // How often the stand-in agent started, once at least `expected` starts showed, after a window
    // in which a further start would show (load can make that window miss one, never invent one).
    int settledAgentRuns(int expected) {
        const auto runs = [&] {
            const std::string lines = test::readFile(runsFile());
            return static_cast<int>(std::count(lines.begin(), lines.end(), '\n'));
        };
        // With 0 expected starts this is true at once, and the check rests on the pause below
        // alone.
        EXPECT_TRUE(test::pollUntil([&] { return runs() >= expected; })) << "expected " << expected << " starts";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return runs();
    }
    // The stop timeout bounds how long switching off waits for the agent to give up its lock. The
    // default leaves room for a test to free the lock in the meantime; the test of an agent that
    // does not stop passes a short one.
    std::unique_ptr<ScanViewModel> runtimeModel(std::shared_ptr<LoginItemControlling> items, double stopTimeout = 10) {
        ScanViewModelEnvironment env = environment(false);
        env.loginItems = std::move(items);
        env.monitorStopTimeout = stopTimeout;
        return std::make_unique<ScanViewModel>(ScanViewModelRole::applicationRuntime, false, databasePath(), env);
    }
    // Waits until the model's background work (the switch's worker among it) has ended and its
    // outcome has been applied.
    static void settle() {
        ASSERT_TRUE(test::waitUntil([] { return BackgroundActivity::running() == 0; }));
        // The condition is never true on purpose: the call runs the event loop for its full 100
        // ms, so that outcomes queued for the model are delivered. Its result is therefore
        // ignored.
        test::waitUntil([] { return false; }, std::chrono::milliseconds(100));
    }

    fs::path library;
};

TEST_F(ScanViewModelMonitorTest, ANewFolderBecomesAWatchedRootOnlyOnceAScanIndexedIt) {
    enableMonitor();
    scan.result.progress.currentFile = "done";
    auto model = makeModel(false);
    // Not watched, compared, choice automatic, never indexed. The root is stored as soon as the
    // model is built, although the monitor is on.
    EXPECT_EQ(rootRow(library), "0,1,automatic,none");
    ASSERT_EQ(model->libraryRoots().size(), 1U);
    EXPECT_EQ(model->libraryRoots()[0].id, folders->list[0].id);

    model->startScan();
    ASSERT_TRUE(test::waitUntil([&] { return model->hasCompletedScan(); }));
    // The scan gave the root an index date, and with the automatic choice that date turns watching
    // on.
    EXPECT_EQ(query("SELECT monitor_enabled FROM library_roots"), "1");
    // The helper returns a missing value as the text NULL, so any other text means a date was
    // stored.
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
    // The flag starts as 7, which the model would not write itself. A 7 later on proves that the
    // row was left alone, where a 0 or 1 could have been either.
    for (const auto& root : roots) {
        execute(std::string("INSERT INTO library_roots (id, bookmark_data, display_name, path, monitor_enabled, "
                            "comparison_enabled, last_indexed_at, updated_at, monitoring_choice) VALUES ('") +
                root.name + "', x'00', 'r', '/roots/" + root.name + "', 7, 1, " + (root.indexed ? "1000" : "NULL") +
                ", 0, '" + root.choice + "')");
    }
    // Monitor off: the statement does not run; stored flags stay as they are.
    { auto off = makeModel(false); }
    // The model built with the monitor off has come and gone, and the four marks are still there.
    for (const auto& root : roots) {
        EXPECT_EQ(query(std::string("SELECT monitor_enabled FROM library_roots WHERE id = '") + root.name + "'"), "7")
            << root.name;
    }
    enableMonitor();
    { auto on = makeModel(false); }
    // The choice outranks the date: excluded gives 0 although indexed, included gives 1 although
    // never indexed. Only automatic follows the date, with 1 for the indexed root and 0 for the
    // other.
    for (const auto& root : roots) {
        EXPECT_EQ(query(std::string("SELECT monitor_enabled FROM library_roots WHERE id = '") + root.name + "'"),
                  root.enabledWithMonitor)
            << root.name;
    }
}

TEST_F(ScanViewModelMonitorTest, TheApplicationModelPublishesTheConfigurationAndAReloadCommand) {
    // Set before the model exists, because the model publishes its configuration while it is being
    // built.
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorPaused, true);
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    const Json configuration = Json::parse(query("SELECT CAST(value AS TEXT) FROM monitor_values WHERE key = 'configuration'"));
    EXPECT_EQ(configuration.at("monitoring").at("paused"), true);
    // Paused and enabled are stored separately: here the monitor is paused without having been
    // switched on.
    EXPECT_EQ(configuration.at("monitoring").at("enabled"), false);
    EXPECT_TRUE(configuration.contains("scanHiddenFiles"));
    EXPECT_TRUE(configuration.contains("scanInsideMediaBundles"));
    const auto commands = [&] {
        SQLiteDatabase db(databasePath());
        return test::rowsOf(db, "SELECT CAST(payload AS TEXT) FROM monitor_commands");
    }();
    ASSERT_FALSE(commands.empty());
    // Only the last command is checked, so others may come before it.
    EXPECT_EQ(Json::parse(commands.back()).at("action"), "reload");
    // A window model does none of the monitor wiring.
    execute("DELETE FROM monitor_commands");
    auto window = makeModel(false, ScanViewModelRole::windowSession);
    // The table was emptied just before, so a count of 0 means that the window model added
    // nothing.
    EXPECT_EQ(query("SELECT COUNT(*) FROM monitor_commands"), "0");
}

TEST_F(ScanViewModelMonitorTest, TheChangedNotificationRefreshesTheMirrors) {
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    EXPECT_FALSE(model->monitorStatus().has_value());
    EXPECT_EQ(model->monitorStatusDescription(), "Background monitor is not running.");
    MonitorStatus status;
    status.state = MonitorStatus::State::paused;
    // The test's own process ID names a process that is sure to be alive, so the status is not
    // taken for one left by an agent that has died.
    status.processID = ::getpid();
    status.availableRoots = 2;
    status.unavailableRoots = 1;
    status.preparationCount = 5;
    // The test writes the row the agent would write, as a blob of JSON. The model does not notice
    // it until the notice below is posted.
    execute("INSERT OR REPLACE INTO monitor_values (key, value) VALUES ('status', CAST('" + Json(status).dump() +
            "' AS BLOB))");
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(MonitorIPC::changed));
    ASSERT_TRUE(test::waitUntil([&] { return model->monitorStatus().has_value(); }));
    EXPECT_FALSE(model->isIncomingMonitorRunning()); // alive but paused
    EXPECT_EQ(model->monitorStatusDescription(), "Paused 2 folders available, 1 unavailable, 5 videos preparing.");
    // The queue is empty, so the summary is made of zeros; the status row does not feed these
    // counts.
    EXPECT_EQ(model->incomingQueueSummary(), "0 waiting, 0 metadata checked, 0 pending full verification, 0 completed.");
}

TEST_F(ScanViewModelMonitorTest, ABurstOfChangedNotificationsReadsTheStoreOnceMoreAfterTheReadInFlight) {
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    // The model reads the store once at start. That read has to be over, or it would be mixed up
    // with the ones counted below.
    ASSERT_TRUE(test::waitUntil([&] { return !model->isRefreshingIncomingState(); })); // the first read landed
    const int readsBefore = incomingReads.count();
    // Requests and reads are counted apart: the test is about many requests sharing few reads.
    const auto requestsBefore = model->incomingStateRequestCount();

    // The next read is stopped after it has fetched its data, so whatever is stored from then on
    // is missing from its answer.
    incomingReads.holdNext();
    ASSERT_TRUE(DistributedNotificationCenter::shared().post(MonitorIPC::changed));
    ASSERT_TRUE(test::waitUntil([&] { return incomingReads.isHolding(); }));
    // A duplicate arrives after the held read has read; 19 more notices follow while it is held.
    model->libraryStore().saveIncomingDuplicateEvent(test::incomingEvent(
        "late", test::incomingAsset("n", (library / "new.mp4").string()), {test::incomingAsset("m", (library / "old.mp4").string(), true)}));
    for (int i = 0; i < 19; ++i) ASSERT_TRUE(DistributedNotificationCenter::shared().post(MonitorIPC::changed));
    // The first notice and the 19 after it make 20 requests. All must have arrived before the
    // release, or a straggler could cause a third read.
    ASSERT_TRUE(test::waitUntil([&] { return model->incomingStateRequestCount() == requestsBefore + 20; }));
    EXPECT_TRUE(model->incomingDuplicateEvents().empty()) << "nothing is applied while the read is held";

    incomingReads.release();
    ASSERT_TRUE(test::waitUntil([&] { return !model->isRefreshingIncomingState(); }));
    // Twenty requests, two reads: the held one, and a single one afterwards for all that came in
    // meanwhile.
    EXPECT_EQ(incomingReads.count() - readsBefore, 2);
    // The held read was too early for this event, so its presence shows that the second read took
    // place and was applied.
    ASSERT_EQ(model->incomingDuplicateEvents().size(), 1U);
    EXPECT_EQ(model->incomingDuplicateEvents()[0].id, "late");
}

TEST_F(ScanViewModelMonitorTest, ASettingsChangeRereadsTheAgentsStateOnlyWhenTheAgentSeesIt) {
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    // Lets the read made at start finish, so that it is not counted in the first case.
    ASSERT_TRUE(test::waitUntil([&] { return !model->isRefreshingIncomingState(); }));
    DefaultsSuite& defaults = SharedAppContainer::userDefaults();
    struct Case {
        const char* name;
        std::function<void()> change;
        int reads;
    };
    const Case cases[] = {
        {"nothing changed", [] {}, 0},
        {"whole-folder cleanup", [&] { defaults.set(settingsKeys::allowWholeFolderCleanup, true); }, 0},
        {"probable matches", [&] { defaults.set(settingsKeys::includeProbableMatches, false); }, 0},
        {"monitor paused", [&] { defaults.set(settingsKeys::incomingMonitorPaused, true); }, 1},
        {"hidden files", [&] { defaults.set(settingsKeys::scanHiddenFiles, true); }, 1},
        {"monitor switched on", [&] { enableMonitor(); }, 1}, // its configuration and the roots' watch flags
    };
    // The settings are not put back between cases: each change comes on top of the ones before it,
    // and only the newest difference may cause a read.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM monitor_commands");
        const int readsBefore = incomingReads.count();
        const auto requestsBefore = model->incomingStateRequestCount();
        c.change();
        model->reloadPreferences();
        // Checked before the event loop runs again: the request is made within reloadPreferences
        // itself, while the read behind it finishes later.
        EXPECT_EQ(model->incomingStateRequestCount() - requestsBefore, static_cast<std::uint64_t>(c.reads));
        ASSERT_TRUE(test::waitUntil([&] { return !model->isRefreshingIncomingState(); }));
        EXPECT_EQ(incomingReads.count() - readsBefore, c.reads);
        // The agent is handed the settings every time.
        EXPECT_EQ(commandActions(), std::vector<std::string>{"reload"});
    }
    defaults.remove(settingsKeys::scanHiddenFiles);
    MonitorWakePoster::waitForPosts();
}

TEST_F(ScanViewModelMonitorTest, AFailedLoginItemRegistrationSwitchesTheMonitorOffAgain) {
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    // Makes the fake login items refuse the registration with this reason.
    loginItems->failure = "not allowed";
    enableMonitor();
    model->reloadPreferences();
    EXPECT_EQ(loginItems->registrations, std::vector<bool>{true});
    // The switch goes back both in the stored settings and in the model, so neither claims a
    // monitor that was not registered.
    EXPECT_FALSE(SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled));
    EXPECT_FALSE(model->settings().incomingMonitorEnabled);
    EXPECT_EQ(model->errorMessage(), std::optional<std::string>("Could not update the login item: not allowed"));

    loginItems->failure.reset();
    // The failed attempt switched the setting off, so it has to be switched on again before the
    // model has a reason to register.
    enableMonitor();
    model->reloadPreferences();
    EXPECT_EQ(loginItems->registrations, (std::vector<bool>{true, true}));
    // One resume for two registrations: the failed one did not lead to a resume.
    EXPECT_EQ(loginItems->resumes, 1);
    // Wake posts are sent apart from the model; waiting here keeps them from running on into the
    // next test.
    MonitorWakePoster::waitForPosts();
}

TEST_F(ScanViewModelMonitorTest, TheSwitchWritesConfigurationAndCommandsAndAddsOrRemovesTheAutostartEntry) {
    SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorConsent, "granted");
    const auto items = autostartLoginItems();
    const fs::path entry = autostartEntry();
    auto model = runtimeModel(items);
    int statusChanges = 0;
    QObject::connect(model.get(), &ScanViewModel::loginItemStatusChanged, [&] { ++statusChanges; });
    EXPECT_EQ(model->loginItemStatusDescription(), "Not registered");
    // Drops the commands the model stored while it was being built, so that only those of the
    // switch are left to compare.
    execute("DELETE FROM monitor_commands");

    model->setIncomingMonitorEnabled(true);
    EXPECT_TRUE(SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled)); // stored at once
    // The wish is stored at once, but the model's own settings follow only when the registration
    // has gone through. The checks on the entry and the commands need this wait.
    ASSERT_TRUE(test::waitUntil([&] { return model->settings().incomingMonitorEnabled; }));
    EXPECT_EQ(model->loginItemStatusDescription(), "Enabled");
    EXPECT_GE(statusChanges, 1);
    ASSERT_TRUE(fs::exists(entry));
    {
        std::ifstream in(entry);
        std::stringstream text;
        text << in.rdbuf();
        // The trailing line break belongs to the search: it makes sure that nothing follows the
        // quoted program on the Exec line.
        EXPECT_NE(text.str().find("Exec=" + LoginItemController::quotedExec(items->locations().agentProgram) + "\n"),
                  std::string::npos);
    }
    EXPECT_EQ(storedConfiguration().at("monitoring").at("enabled"), true);
    // The order is part of the check: the request for permission to notify comes before the
    // reload.
    EXPECT_EQ(commandActions(), (std::vector<std::string>{"requestNotificationAuthorization", "reload"}));
    EXPECT_EQ(settledAgentRuns(1), 1); // registered and started once
    EXPECT_FALSE(model->errorMessage().has_value());

    execute("DELETE FROM monitor_commands");
    statusChanges = 0;
    model->setIncomingMonitorEnabled(false);
    EXPECT_FALSE(SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled));
    ASSERT_TRUE(test::waitUntil([&] { return !model->settings().incomingMonitorEnabled; }));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(model->loginItemStatusDescription(), "Not registered");
    EXPECT_GE(statusChanges, 1);
    EXPECT_EQ(storedConfiguration().at("monitoring").at("enabled"), false);
    EXPECT_EQ(commandActions(), std::vector<std::string>{"reload"});
    // The file of starts was not cleared, so 1 is still the start from switching on: switching off
    // started no agent.
    EXPECT_EQ(settledAgentRuns(1), 1);
    EXPECT_FALSE(model->errorMessage().has_value());
    MonitorWakePoster::waitForPosts();
}

TEST_F(ScanViewModelMonitorTest, TheAgentIsStartedOnlyWhenItsLockIsFree) {
    const auto items = autostartLoginItems();
    struct Case {
        const char* name;
        bool atStartUp; // the application model starts with the monitor on; else the user switches it on
        bool agentRunning;
        int starts;
    };
    const Case cases[] = {
        {"start-up, agent not running", true, false, 1},
        {"start-up, agent running", true, true, 0},
        {"switched on, agent not running", false, false, 1},
        {"switched on, agent running", false, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(runsFile());
        // Adds the entry for the start-up cases and takes it away for the others, which also
        // undoes what the case before left behind.
        items->setMonitorEnabled(c.atStartUp);
        resetSettings();
        SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorConsent, "granted");
        SharedAppContainer::userDefaults().set(settingsKeys::incomingMonitorEnabled, c.atStartUp);
        // Declared before the model and so destroyed after it: an agent that is running in a case
        // keeps its lock for the model's whole life.
        LockFile agent(agentLock());
        if (c.agentRunning) {
            ASSERT_TRUE(agent.tryLock(LockFile::Mode::exclusive));
        }
        auto model = runtimeModel(items);
        // In the start-up cases nothing more is called: building the model with the setting on has
        // to be enough to start the agent.
        if (!c.atStartUp) {
            model->setIncomingMonitorEnabled(true);
            ASSERT_TRUE(test::waitUntil([&] { return model->settings().incomingMonitorEnabled; }));
        }
        EXPECT_EQ(model->loginItemStatusDescription(), "Enabled");
        EXPECT_EQ(settledAgentRuns(c.starts), c.starts);
    }
}

TEST_F(ScanViewModelMonitorTest, AnAgentThatDoesNotStopKeepsItsLoginItemAndTheBannerSaysSo) {
    enableMonitor();
    // The short timeout lets the wait for the agent run out quickly, as the lock taken below is
    // not given up.
    auto model = runtimeModel(loginItems, 0.3);
    // The agent of the shared database holds its lock throughout.
    LockFile agent(MonitorWorkloadLease::lockPath(FingerprintStore::defaultDatabaseURL(), "monitor-lock"));
    ASSERT_TRUE(agent.tryLock(LockFile::Mode::exclusive));
    model->setIncomingMonitorEnabled(false);
    ASSERT_TRUE(test::waitUntil([&] { return model->errorMessage().has_value(); }));
    EXPECT_EQ(*model->errorMessage(),
              "The background monitor could not stop safely. Update installation has been postponed.");
    // The fake records both kinds of call, so an empty list means the model asked neither for a
    // removal nor for a new registration. The login item is kept because the agent may still be
    // running.
    EXPECT_TRUE(loginItems->registrations.empty()); // never removed
    // The user's choice stands even though the agent did not stop: both the setting and the
    // published configuration say off.
    EXPECT_FALSE(SharedAppContainer::userDefaults().boolean(settingsKeys::incomingMonitorEnabled));
    EXPECT_EQ(storedConfiguration().at("monitoring").at("enabled"), false);
    // Ends the switch's worker before the model and the lock go out of scope.
    settle();
}

TEST_F(ScanViewModelMonitorTest, SwitchingBackOnWhileTheAgentStopsKeepsTheLoginItemAndSkipsTheLateReload) {
    enableMonitor();
    auto model = runtimeModel(loginItems);
    LockFile agent(MonitorWorkloadLease::lockPath(FingerprintStore::defaultDatabaseURL(), "monitor-lock"));
    ASSERT_TRUE(agent.tryLock(LockFile::Mode::exclusive));
    // Switching off now has to wait for the held lock, and the next line switches on again while
    // that wait is still going on.
    model->setIncomingMonitorEnabled(false);
    model->setIncomingMonitorEnabled(true);
    ASSERT_TRUE(test::waitUntil([&] { return !loginItems->registrations.empty(); }));
    EXPECT_EQ(loginItems->registrations, std::vector<bool>{true});
    // Taken while the first switch still waits, so that a command it adds after the wait would
    // show up as a difference.
    const auto actionsBefore = commandActions();
    agent.unlock(); // the agent stops within the wait
    settle();
    // The wait has ended well, yet no false was added: the overtaken switch must not remove the
    // login item that the newer one wants.
    EXPECT_EQ(loginItems->registrations, std::vector<bool>{true});
    EXPECT_EQ(commandActions(), actionsBefore);
    EXPECT_TRUE(model->settings().incomingMonitorEnabled);
    EXPECT_FALSE(model->errorMessage().has_value());
    MonitorWakePoster::waitForPosts();
}

TEST_F(ScanViewModelMonitorTest, FolderRolesAreStoredAndSentToTheAgentOrTheFailureIsShown) {
    enableMonitor();
    auto model = makeModel(false, ScanViewModelRole::applicationRuntime);
    ASSERT_EQ(model->libraryRoots().size(), 1U);
    // Kept as a copy, since the role changes below update the model's list of roots.
    const std::string id = model->libraryRoots()[0].id;
    struct Case {
        const char* name;
        std::function<void()> change;
        const char* row; // monitor flag, comparison flag, choice, index date
    };
    // The cases build on each other. Leaving the root out of comparisons keeps the 1 and the
    // choice from the case before, and going back to automatic keeps the 0 for comparison.
    // Watching drops to 0 there because the root has no index date.
    const std::vector<Case> cases{
        {"exclude from watching", [&] { model->setLibraryRootMonitoring(false, id); }, "0,1,excluded,none"},
        {"include in watching", [&] { model->setLibraryRootMonitoring(true, id); }, "1,1,included,none"},
        {"leave out of comparisons", [&] { model->setLibraryRootComparison(false, id); }, "1,0,included,none"},
        {"back to automatic, never indexed", [&] { model->setLibraryRootAutomatic(id); }, "0,0,automatic,none"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        execute("DELETE FROM monitor_commands");
        c.change();
        EXPECT_EQ(rootRow(library), c.row);
        ASSERT_EQ(model->libraryRoots().size(), 1U);
        const LibraryRoot& root = model->libraryRoots()[0];
        // The first three characters of the expected row are its two flags, for example "1,0" from
        // "1,0,included,none". The model's copy must agree with the database without being
        // rebuilt.
        EXPECT_EQ(std::string(root.monitorEnabled ? "1" : "0") + "," + (root.comparisonEnabled ? "1" : "0"),
                  std::string(c.row).substr(0, 3));
        EXPECT_EQ(commandActions(), std::vector<std::string>{"reload"});
        EXPECT_FALSE(model->errorMessage().has_value());
    }

    // The database refuses every change of a root: the model keeps its roots and the agent is not told.
    execute("CREATE TRIGGER frozen BEFORE UPDATE ON library_roots BEGIN SELECT RAISE(ABORT, 'roots are frozen'); END");
    // A copy, not a reference into the model; otherwise the comparison below would hold the list
    // against itself.
    const auto before = model->libraryRoots();
    // Every role change says so in the same words, with the store's reason after them.
    const std::vector<std::function<void()>> failures{
        [&] { model->setLibraryRootMonitoring(false, id); },
        [&] { model->setLibraryRootComparison(true, id); },
        [&] { model->setLibraryRootAutomatic(id); },
    };
    // The last change asks for the automatic choice the root already has. It fails as well,
    // because the trigger fires for an update even when no value would differ.
    for (const auto& change : failures) {
        execute("DELETE FROM monitor_commands");
        // Without this the message of the change before would still be there and could pass for
        // the new one.
        model->dismissError();
        change();
        ASSERT_TRUE(model->errorMessage().has_value());
        EXPECT_TRUE(model->errorMessage()->starts_with("Could not update folder roles: ")) << *model->errorMessage();
        EXPECT_NE(model->errorMessage()->find("roots are frozen"), std::string::npos) << *model->errorMessage();
        EXPECT_EQ(model->libraryRoots(), before);
        // The reload is only sent once the store has taken the change, so a refused change leaves
        // no command behind.
        EXPECT_TRUE(commandActions().empty());
    }
    MonitorWakePoster::waitForPosts();
}

} // namespace
} // namespace veradon
