// The update manager's state machine against a real command channel: the agent is a separate test
// process (veradon-fake-agent) stopped through MonitorClient, and the installation gate is a real one.

#include <gtest/gtest.h>

#include <unistd.h>

#include <QSignalSpy>

#include "app/session/monitor/LoginItemControlling.hpp"
#include "app/session/QtTestApplication.hpp"
#include "app/update/UpdateInstallationGate.hpp"
#include "app/update/SoftwareUpdateManager.hpp"
#include "app/update/UpdateTestSupport.hpp"
#include "core/monitor/MonitorClient.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "core/store/SQLiteDatabase.hpp"
#include "platform/files/io/LockFile.hpp"
#include "support/CapturedLog.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"

namespace veradon {
namespace {

using namespace std::chrono_literals;
using Reply = SoftwareUpdateManager::TerminationReply;

const std::string kTimeoutMessage = "The background monitor could not stop safely. Update installation has been postponed.";

// Counts resumes of the agent and notes whether its lock was free at that moment (a held lease
// would keep a resumed agent from starting).
class FakeLoginItem final : public LoginItemControlling {
public:
    explicit FakeLoginItem(std::filesystem::path lock) : lock_(std::move(lock)) {}
    int resumes = 0;
    bool lockWasFreeAtResume = false;
    void setMonitorEnabled(bool) override {}
    std::string statusDescription() const override { return "Enabled"; }
    void resumeRegisteredMonitor() override {
        ++resumes;
        LockFile probe(lock_);
        lockWasFreeAtResume = probe.tryLock(LockFile::Mode::exclusive);
    }

private:
    std::filesystem::path lock_;
};

class SoftwareUpdateManagerTest : public ::testing::Test {
protected:
    SoftwareUpdateManagerTest() {
        test::qtApplication();
        FingerprintStore store(databasePath); // the agent needs the database to exist
    }
    ~SoftwareUpdateManagerTest() override { MonitorClient::releaseInstallationLease(); }

    SoftwareUpdateManager::Environment environment() {
        SoftwareUpdateManager::Environment environment;
        environment.testMode = true;
        environment.gate = &gate;
        environment.databaseURL = databasePath;
        environment.monitorStopTimeout = 10;
        environment.loginItems = loginItem;
        environment.monitorEnabled = [this] { return monitorEnabled; };
        environment.pollInterval = 50ms;
        return environment;
    }

    // An environment whose engine updates `installation` (build 10) from the transport.
    SoftwareUpdateManager::Environment engineEnvironment(const test::Ed25519KeyPair& key,
                                                         std::shared_ptr<test::FakeUpdateTransport> transport,
                                                         const UpdateInstaller& installation) {
        auto env = environment();
        test::useTestEngine(env, key, std::move(transport), installation, dir.path());
        return env;
    }

    std::unique_ptr<test::ChildProcess> startAgent(const std::string& mode) {
        auto agent = std::make_unique<test::ChildProcess>(test::helperProgram("veradon-fake-agent"),
                                                          std::vector<std::string>{databasePath.string(), mode});
        EXPECT_EQ(agent->readLine(), "ready");
        return agent;
    }
    // Plays an agent that holds its lock and names a live process (this one) but never reads
    // commands: it cannot be stopped until the returned lease goes.
    std::unique_ptr<MonitorWorkloadLease> holdAgentThatReadsNoCommands() {
        auto lease = MonitorWorkloadLease::tryBackground(databasePath, true);
        MonitorStatus status;
        status.processID = static_cast<std::int32_t>(::getpid());
        FingerprintStore(databasePath).saveMonitorStatus(status);
        return lease;
    }
    bool singletonLockIsFree() {
        LockFile probe(lockPath);
        return probe.tryLock(LockFile::Mode::exclusive);
    }
    std::vector<MonitorCommand> pendingCommands() { return FingerprintStore(databasePath).pendingMonitorCommands(); }
    int storedCommandCount() {
        SQLiteDatabase raw(databasePath);
        auto count = raw.prepare("SELECT COUNT(*) FROM monitor_commands;");
        return count.nextRow() ? static_cast<int>(count.columnInt(0)) : -1;
    }

    test::TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    std::filesystem::path lockPath = MonitorWorkloadLease::lockPath(databasePath, "monitor-lock");
    UpdateInstallationGate gate;
    std::shared_ptr<FakeLoginItem> loginItem = std::make_shared<FakeLoginItem>(lockPath);
    bool monitorEnabled = true;
    UpdateManifest update = UpdateManifest::decode(test::manifestJSON(12, "archive"));
};

TEST_F(SoftwareUpdateManagerTest, InTestModeNothingStartsAndEveryControlStaysOff) {
    SoftwareUpdateManager manager(environment());
    manager.reportMonitorShutdownTimeout();
    manager.start();
    EXPECT_FALSE(manager.updater());
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_FALSE(manager.canCheckForUpdates());
    manager.checkForUpdates();
    EXPECT_EQ(manager.errorMessage(), kTimeoutMessage); // untouched
    manager.setAutomaticallyChecks(true);
    EXPECT_FALSE(manager.automaticallyChecks());
}

TEST_F(SoftwareUpdateManagerTest, AnInvalidConfigurationIsReportedAndLogged) {
    test::CapturedLog log;
    auto env = environment();
    env.testMode = false;
    env.info = Json{{std::string(SoftwareUpdateConfiguration::feedURLKey), "http://updates.example.test/feed.json"}};
    SoftwareUpdateManager manager(env);
    QSignalSpy errorChanged(&manager, &SoftwareUpdateManager::errorMessageChanged);
    manager.start();
    EXPECT_EQ(manager.errorMessage(), "Updates are unavailable in this build. Contact the developer.");
    EXPECT_EQ(manager.errorMessageText(), QString::fromStdString(*manager.errorMessage()));
    EXPECT_EQ(errorChanged.count(), 1);
    EXPECT_FALSE(manager.isAvailable());
    EXPECT_FALSE(manager.updater());
    EXPECT_EQ(log.count("Updater startup failed: Updates are unavailable in this build. Contact the developer."), 1);
}

// A build without a feed (a distribution package's, like this test build) is updated by whoever
// installed it: its start is no failure, it shows no error and logs one plain line, however often
// it is asked to start. A feed without a valid key is a broken build, not one without updates.
TEST_F(SoftwareUpdateManagerTest, ABuildWithoutAFeedDoesNotUpdateItselfAndSaysSoWithoutAnError) {
    const struct {
        const char* name;
        std::optional<Json> info; // empty: this build's own
        bool updatesItself;
    } cases[] = {
        {"this build", std::nullopt, false},
        {"no entries", Json::object(), false},
        {"a key but no feed", Json{{std::string(SoftwareUpdateConfiguration::publicKeyKey), std::string(44, 'A')}}, false},
        {"a feed without a key", Json{{std::string(SoftwareUpdateConfiguration::feedURLKey), test::kFeedAddress}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::CapturedLog log;
        auto env = environment();
        env.testMode = false;
        env.info = c.info;
        SoftwareUpdateManager manager(env);
        EXPECT_EQ(manager.updatesItself(), c.updatesItself);
        manager.start();
        manager.start();
        EXPECT_FALSE(manager.isAvailable());
        EXPECT_FALSE(manager.canCheckForUpdates());
        EXPECT_FALSE(manager.updater());
        if (c.updatesItself) {
            EXPECT_EQ(manager.errorMessage(), "Updates are unavailable in this build. Contact the developer.");
            EXPECT_EQ(log.errors().size(), 1U);
            continue;
        }
        EXPECT_FALSE(manager.errorMessage());
        EXPECT_TRUE(log.errors().empty()) << log.errors().front();
        EXPECT_EQ(log.lines(), std::vector<std::string>{"SoftwareUpdates: This build names no update feed: it does not update itself"});
    }
}

TEST_F(SoftwareUpdateManagerTest, APostponeWhileBusyWaitsForIdleThenStopsTheAgentAndResumes) {
    auto agent = startAgent("obey");
    SoftwareUpdateManager manager(environment());
    const Uuid scan = gate.beginOperation();
    int resumed = 0;
    EXPECT_TRUE(manager.shouldPostponeRelaunch(update, [&] { ++resumed; }));
    EXPECT_TRUE(manager.isWaitingToInstall());

    test::spin(400ms); // eight ticks of the poll
    EXPECT_EQ(resumed, 0);
    EXPECT_FALSE(manager.isStoppingMonitor());
    EXPECT_EQ(storedCommandCount(), 0); // the agent was not asked
    EXPECT_FALSE(singletonLockIsFree());

    gate.endOperation(scan);
    ASSERT_TRUE(test::waitUntil([&] { return resumed > 0; }));
    EXPECT_EQ(agent->wait(), 0); // the agent ended on the stop command
    EXPECT_FALSE(manager.isWaitingToInstall());
    EXPECT_FALSE(singletonLockIsFree()); // held as the installation lease while installing
    EXPECT_EQ(loginItem->resumes, 0);
    test::spin(200ms);
    EXPECT_EQ(resumed, 1); // the poll has stopped
}

TEST_F(SoftwareUpdateManagerTest, ASecondPostponeReplacesTheFirst) {
    SoftwareUpdateManager manager(environment());
    const Uuid scan = gate.beginOperation();
    int first = 0;
    int second = 0;
    EXPECT_TRUE(manager.shouldPostponeRelaunch(update, [&] { ++first; }));
    EXPECT_TRUE(manager.shouldPostponeRelaunch(update, [&] { ++second; }));
    EXPECT_TRUE(manager.isWaitingToInstall());
    gate.endOperation(scan);
    ASSERT_TRUE(test::waitUntil([&] { return second > 0; }));
    test::spin(300ms);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);
}

TEST_F(SoftwareUpdateManagerTest, WorkThatStartsWhileTheAgentStopsKeepsTheInstallationWaiting) {
    SoftwareUpdateManager manager(environment());
    int resumed = 0;
    // No agent runs: the stop succeeds on its first attempt, but the work begins before the answer
    // reaches the main thread.
    EXPECT_TRUE(manager.shouldPostponeRelaunch(update, [&] { ++resumed; }));
    EXPECT_TRUE(manager.isStoppingMonitor());
    const Uuid scan = gate.beginOperation();
    ASSERT_TRUE(test::waitUntil([&] { return !manager.isStoppingMonitor(); }));
    EXPECT_EQ(resumed, 0);
    EXPECT_TRUE(manager.isWaitingToInstall());
    EXPECT_TRUE(singletonLockIsFree()); // the lease was given back
    EXPECT_EQ(loginItem->resumes, 1);
    EXPECT_TRUE(loginItem->lockWasFreeAtResume);

    gate.endOperation(scan);
    ASSERT_TRUE(test::waitUntil([&] { return resumed == 1; }));
}

TEST_F(SoftwareUpdateManagerTest, AnAgentThatDoesNotStopPostponesWithAMessageAndIsTriedAgain) {
    auto env = environment();
    env.monitorStopTimeout = 0.3;
    env.pollInterval = 2s; // no second attempt before the first one is looked at
    SoftwareUpdateManager manager(env);
    auto agentLease = holdAgentThatReadsNoCommands();
    ASSERT_TRUE(agentLease);

    int resumed = 0;
    manager.shouldPostponeRelaunch(update, [&] { ++resumed; });
    ASSERT_TRUE(test::waitUntil([&] { return manager.errorMessage().has_value(); }));
    EXPECT_EQ(manager.errorMessage(), kTimeoutMessage);
    EXPECT_TRUE(manager.isWaitingToInstall());
    EXPECT_EQ(resumed, 0);
    EXPECT_TRUE(pendingCommands().empty()); // the stop command was withdrawn

    agentLease.reset(); // the agent goes away on its own
    ASSERT_TRUE(test::waitUntil([&] { return resumed == 1; }));
}

TEST_F(SoftwareUpdateManagerTest, AnAbortResetsEverythingAndResumesTheAgent) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        monitorEnabled = enabled;
        loginItem->resumes = 0;
        test::CapturedLog log;
        SoftwareUpdateManager manager(environment());
        ASSERT_TRUE(MonitorClient::stopForUpdate(databasePath, 0, true)); // a lease held for an installation
        const Uuid scan = gate.beginOperation();
        int resumed = 0;
        manager.willInstallUpdateOnQuit(update, [] {});
        manager.shouldPostponeRelaunch(update, [&] { ++resumed; });
        EXPECT_TRUE(manager.isReadyToInstallOnQuit());

        manager.updateCycleAborted(UpdateError(UpdateError::Code::transferFailed, "The network went away."));
        EXPECT_FALSE(manager.isWaitingToInstall());
        EXPECT_FALSE(manager.isReadyToInstallOnQuit());
        EXPECT_TRUE(singletonLockIsFree());
        EXPECT_EQ(loginItem->resumes, enabled ? 1 : 0);
        EXPECT_EQ(manager.errorMessage(), "The network went away.");
        EXPECT_EQ(log.count("Update failed: The network went away."), 1);

        gate.endOperation(scan);
        test::spin(200ms);
        EXPECT_EQ(resumed, 0); // the poll ended with the abort
    }
}

TEST_F(SoftwareUpdateManagerTest, NoUpdateFoundClearsTheMessageWithoutALogLine) {
    test::CapturedLog log;
    SoftwareUpdateManager manager(environment());
    manager.reportMonitorShutdownTimeout();
    ASSERT_TRUE(manager.errorMessage());
    manager.updateCycleAborted(UpdateError(UpdateError::Code::noUpdateFound, "You're up to date!"));
    EXPECT_FALSE(manager.errorMessage());
    EXPECT_EQ(log.count("Update failed"), 0);

    // The other callbacks: a check clears the message and is always allowed.
    manager.reportMonitorShutdownTimeout();
    EXPECT_TRUE(manager.mayPerformUpdateCheck(SoftwareUpdaterDelegate::CheckKind::background));
    EXPECT_FALSE(manager.errorMessage());
    QSignalSpy ready(&manager, &SoftwareUpdateManager::isReadyToInstallOnQuitChanged);
    EXPECT_FALSE(manager.willInstallUpdateOnQuit(update, [] { ADD_FAILURE() << "installed at once"; }));
    EXPECT_TRUE(manager.isReadyToInstallOnQuit());
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(log.count("Verified update ready to install on quit"), 1);
}

// ---- quitting with an update ready -------------------------------------------------------------

TEST_F(SoftwareUpdateManagerTest, QuitWithoutAReadyUpdateTerminatesAtOnce) {
    SoftwareUpdateManager manager(environment());
    const Uuid scan = gate.beginOperation();
    EXPECT_EQ(manager.applicationShouldTerminate([](bool) { ADD_FAILURE() << "answered later"; }), Reply::terminateNow);
    gate.endOperation(scan);
}

TEST_F(SoftwareUpdateManagerTest, QuitWhileWorkRunsIsRefusedWithoutAskingTheAgent) {
    auto agent = startAgent("obey");
    SoftwareUpdateManager manager(environment());
    manager.willInstallUpdateOnQuit(update, [] {});
    const Uuid scan = gate.beginOperation();
    EXPECT_EQ(manager.applicationShouldTerminate([](bool) { ADD_FAILURE() << "answered later"; }), Reply::cancel);
    test::spin(200ms);
    EXPECT_EQ(storedCommandCount(), 0);
    EXPECT_FALSE(manager.errorMessage());
    EXPECT_TRUE(manager.isReadyToInstallOnQuit()); // ready for the next quit
    gate.endOperation(scan);
}

TEST_F(SoftwareUpdateManagerTest, QuitStopsTheAgentTerminatesAndStartsTheAgentAgain) {
    for (const bool enabled : {true, false}) {
        SCOPED_TRACE(enabled);
        monitorEnabled = enabled;
        loginItem->resumes = 0;
        auto agent = startAgent("obey");
        SoftwareUpdateManager manager(environment());
        manager.willInstallUpdateOnQuit(update, [] {});
        std::optional<bool> answer;
        EXPECT_EQ(manager.applicationShouldTerminate([&](bool terminate) { answer = terminate; }), Reply::terminateLater);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(*answer);
        EXPECT_EQ(agent->wait(), 0);
        EXPECT_EQ(loginItem->resumes, enabled ? 1 : 0);
        if (enabled) {
            EXPECT_TRUE(loginItem->lockWasFreeAtResume);
        }
        EXPECT_TRUE(singletonLockIsFree());
    }
}

TEST_F(SoftwareUpdateManagerTest, QuitWhenTheAgentDoesNotStopStaysOpenWithTheMessage) {
    auto env = environment();
    env.monitorStopTimeout = 0.3;
    SoftwareUpdateManager manager(env);
    auto agentLease = holdAgentThatReadsNoCommands();
    ASSERT_TRUE(agentLease);

    manager.willInstallUpdateOnQuit(update, [] {});
    std::optional<bool> answer;
    EXPECT_EQ(manager.applicationShouldTerminate([&](bool terminate) { answer = terminate; }), Reply::terminateLater);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(manager.errorMessage(), kTimeoutMessage);
    EXPECT_TRUE(manager.isReadyToInstallOnQuit());
    EXPECT_EQ(storedCommandCount(), 0); // no stop command is left to end the agent later
    EXPECT_EQ(loginItem->resumes, 0);
}

TEST_F(SoftwareUpdateManagerTest, QuitWhenWorkStartsDuringTheStopStaysOpenAndResumesTheAgent) {
    SoftwareUpdateManager manager(environment());
    manager.willInstallUpdateOnQuit(update, [] {});
    std::optional<bool> answer;
    EXPECT_EQ(manager.applicationShouldTerminate([&](bool terminate) { answer = terminate; }), Reply::terminateLater);
    const Uuid scan = gate.beginOperation();
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_TRUE(singletonLockIsFree());
    EXPECT_EQ(loginItem->resumes, 1);
    EXPECT_TRUE(loginItem->lockWasFreeAtResume);
    EXPECT_FALSE(manager.errorMessage());
    gate.endOperation(scan);
}

// ---- the whole path with the real engine -------------------------------------------------------

TEST_F(SoftwareUpdateManagerTest, ACheckedUpdateIsInstalledAtQuitThroughTheEngine) {
    const test::Ed25519KeyPair key;
    auto transport = std::make_shared<test::FakeUpdateTransport>();
    const std::string archive = test::makeArchive(test::releaseItems(12));
    transport->serve(test::kArchiveAddress, archive);
    transport->serve(test::kFeedAddress, test::signedFeed(key, test::manifestJSON(12, archive)));
    const auto root = dir / "opt";
    const auto installation = test::makeInstallation(root, 10);

    auto env = engineEnvironment(key, transport, installation);
    SoftwareUpdateManager manager(env);
    manager.start();
    ASSERT_TRUE(manager.updater());
    EXPECT_TRUE(manager.isAvailable());
    EXPECT_TRUE(manager.canCheckForUpdates());
    EXPECT_TRUE(manager.allowsAutomaticUpdates());
    EXPECT_FALSE(manager.automaticallyChecks());

    QSignalSpy checksChanged(&manager, &SoftwareUpdateManager::automaticallyChecksChanged);
    manager.setAutomaticallyChecks(true);
    EXPECT_TRUE(manager.automaticallyChecks());
    EXPECT_EQ(checksChanged.count(), 1);
    manager.setAutomaticallyChecks(false);

    manager.start(); // once per process
    manager.checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return manager.isReadyToInstallOnQuit(); }));
    EXPECT_TRUE(manager.lastCheckDate());
    EXPECT_TRUE(manager.lastCheckDateTime().isValid());
    EXPECT_FALSE(manager.errorMessage());

    std::optional<bool> answer;
    EXPECT_EQ(manager.applicationShouldTerminate([&](bool terminate) { answer = terminate; }), Reply::terminateLater);
    ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
    EXPECT_TRUE(*answer);
    EXPECT_EQ(std::filesystem::read_symlink(root / "current"), "versions/12");
    EXPECT_TRUE(std::filesystem::is_directory(root / "versions" / "10")); // the previous version stays
    EXPECT_EQ(loginItem->resumes, 1);
    EXPECT_TRUE(loginItem->lockWasFreeAtResume);
}

// A release staged by a check through the engine for the installation at `root` (build 10).
struct StagedRelease {
    test::Ed25519KeyPair key;
    std::shared_ptr<test::FakeUpdateTransport> transport = std::make_shared<test::FakeUpdateTransport>();
    std::filesystem::path root;
    std::optional<UpdateInstaller> installation;

    explicit StagedRelease(std::filesystem::path at) : root(std::move(at)) {
        const std::string archive = test::makeArchive(test::releaseItems(12));
        transport->serve(test::kArchiveAddress, archive);
        transport->serve(test::kFeedAddress, test::signedFeed(key, test::manifestJSON(12, archive)));
        installation = test::makeInstallation(root, 10);
    }
    std::filesystem::path current() const { return std::filesystem::read_symlink(root / "current"); }
};

TEST_F(SoftwareUpdateManagerTest, AnInstallThatFailsAtQuitKeepsTheApplicationOpenWithTheReasonUntilTheNextQuit) {
    const struct {
        const char* name;
        std::function<void(const std::filesystem::path& root)> spoil;
        std::string message;
    } cases[] = {
        {"the new version's folder is gone",
         [](const std::filesystem::path& root) { std::filesystem::remove_all(root / "versions" / "12"); },
         "The update could not be installed: The update was not found."},
        {"a folder stands where the new link is made",
         [](const std::filesystem::path& root) { std::filesystem::create_directories(root / "current.new" / "kept"); },
         "The update could not be installed: File exists"},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        loginItem->resumes = 0;
        StagedRelease release(dir / ("opt" + std::to_string(++round)));
        SoftwareUpdateManager manager(engineEnvironment(release.key, release.transport, *release.installation));
        manager.start();
        manager.checkForUpdates();
        ASSERT_TRUE(test::waitUntil([&] { return manager.isReadyToInstallOnQuit(); }));
        c.spoil(release.root);

        std::optional<bool> answer;
        EXPECT_EQ(manager.applicationShouldTerminate([&](bool terminate) { answer = terminate; }), Reply::terminateLater);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_FALSE(*answer) << "the quit is refused";
        EXPECT_EQ(manager.errorMessage(), c.message);
        EXPECT_EQ(release.current(), "versions/10");
        EXPECT_FALSE(manager.isReadyToInstallOnQuit());
        EXPECT_EQ(loginItem->resumes, 1); // the agent runs again, once
        EXPECT_TRUE(singletonLockIsFree());

        // The user has been told: the next quit ends the program without trying again.
        EXPECT_EQ(manager.applicationShouldTerminate([](bool) { ADD_FAILURE() << "answered later"; }), Reply::terminateNow);
        EXPECT_EQ(release.current(), "versions/10");
    }
}

TEST_F(SoftwareUpdateManagerTest, AFailedCheckSaysWhyAndTheReadyUpdateStillInstallsAtQuit) {
    const test::Ed25519KeyPair otherKey;
    const struct {
        const char* name;
        std::function<void(test::FakeUpdateTransport&)> spoil;
        std::string message;
    } cases[] = {
        {"no network", [](test::FakeUpdateTransport& transport) { transport.withdraw(test::kFeedAddress); }, "not served"},
        {"a feed signed with another key",
         [&](test::FakeUpdateTransport& transport) {
             const std::string archive = test::makeArchive(test::releaseItems(13));
             transport.serve(test::kFeedAddress, test::signedFeed(otherKey, test::manifestJSON(13, archive)));
         },
         "The update is improperly signed and could not be validated."},
    };
    int round = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StagedRelease release(dir / ("opt" + std::to_string(++round)));
        SoftwareUpdateManager manager(engineEnvironment(release.key, release.transport, *release.installation));
        manager.start();
        manager.checkForUpdates();
        ASSERT_TRUE(test::waitUntil([&] { return manager.isReadyToInstallOnQuit(); }));
        ASSERT_TRUE(manager.updater()->stagedUpdate());

        c.spoil(*release.transport);
        manager.checkForUpdates();
        ASSERT_TRUE(test::waitUntil([&] { return manager.errorMessage().has_value(); }));
        EXPECT_EQ(manager.errorMessage(), c.message);
        EXPECT_TRUE(manager.isReadyToInstallOnQuit());
        EXPECT_EQ(manager.checkStatus().phase, UpdateCheckStatus::Phase::ready);
        EXPECT_EQ(manager.checkStatus().version, "2.12");

        std::optional<bool> answer;
        EXPECT_EQ(manager.applicationShouldTerminate([&](bool terminate) { answer = terminate; }), Reply::terminateLater);
        ASSERT_TRUE(test::waitUntil([&] { return answer.has_value(); }));
        EXPECT_TRUE(*answer);
        EXPECT_EQ(release.current(), "versions/12");
    }
}

// A scan that holds back installations while it runs, as the window models do.
class RunningScan final : public UpdateActivitySource {
public:
    bool running = true;
    bool blocksUpdateInstallation() const override { return running; }
};

TEST_F(SoftwareUpdateManagerTest, InstallAndRelaunchWaitsForTheScanStopsTheAgentSwitchesAndStartsTheNewBuild) {
    // The new build's program is a stand-in that prints its build and arguments.
    auto items = test::releaseItems(12);
    items[1].contents = "#!/bin/sh\nprintf '%s\\n' 'build 12' \"$@\"\n";
    const test::Ed25519KeyPair key;
    auto transport = std::make_shared<test::FakeUpdateTransport>();
    const std::string archive = test::makeArchive(items);
    transport->serve(test::kArchiveAddress, archive);
    transport->serve(test::kFeedAddress, test::signedFeed(key, test::manifestJSON(12, archive)));
    const auto root = dir / "opt";
    const auto installation = test::makeInstallation(root, 10);

    SoftwareUpdateManager manager(engineEnvironment(key, transport, installation));
    std::optional<std::filesystem::path> relaunched;
    manager.setRelaunchHandler([&](const std::filesystem::path& program) { relaunched = program; });
    manager.start();
    manager.installAndRelaunch(); // nothing waits yet
    EXPECT_FALSE(manager.isWaitingToInstall());
    manager.checkForUpdates();
    ASSERT_TRUE(test::waitUntil([&] { return manager.isReadyToInstallOnQuit(); }));

    auto agent = startAgent("obey");
    RunningScan scan;
    gate.registerSource(scan);
    manager.installAndRelaunch();
    EXPECT_TRUE(manager.isWaitingToInstall());
    manager.installAndRelaunch(); // already waiting: no second postponement
    test::spin(300ms);            // several ticks of the poll
    EXPECT_EQ(storedCommandCount(), 0); // the agent was not asked while the scan runs
    EXPECT_EQ(std::filesystem::read_symlink(root / "current"), "versions/10");
    EXPECT_FALSE(relaunched);

    scan.running = false;
    ASSERT_TRUE(test::waitUntil([&] { return relaunched.has_value(); }));
    EXPECT_EQ(agent->wait(), 0); // the agent stand-in ended on the stop command
    EXPECT_EQ(storedCommandCount(), 1);
    EXPECT_EQ(std::filesystem::read_symlink(root / "current"), "versions/12");
    EXPECT_EQ(*relaunched, root / "current" / "bin" / "veradon");
    EXPECT_FALSE(manager.isWaitingToInstall());
    EXPECT_FALSE(manager.isReadyToInstallOnQuit());
    EXPECT_EQ(manager.checkStatus().phase, UpdateCheckStatus::Phase::idle);
    EXPECT_EQ(loginItem->resumes, 1); // the new build's agent starts through the link
    EXPECT_TRUE(loginItem->lockWasFreeAtResume);
    EXPECT_TRUE(singletonLockIsFree());

    // What the application then runs in its place (main replaces the process with it).
    const auto output = test::runProgram(*relaunched, {"--tessalin-incoming-review=x", "two words"});
    EXPECT_EQ(test::exitStatus(output.termination), 0);
    EXPECT_EQ(output.standardOutput, "build 12\n--tessalin-incoming-review=x\ntwo words\n");
}

TEST_F(SoftwareUpdateManagerTest, WithoutARelaunchHandlerOrInTestModeTheProcessStays) {
    for (const bool testMode : {false, true}) {
        SCOPED_TRACE(testMode);
        auto env = environment();
        env.testMode = testMode;
        SoftwareUpdateManager manager(env);
        int relaunches = 0;
        if (testMode) manager.setRelaunchHandler([&](const std::filesystem::path&) { ++relaunches; });
        manager.willInstallUpdateOnQuit(update, [] {});
        manager.relaunchInstalledUpdate(dir / "opt" / "current" / "bin" / "veradon");
        EXPECT_EQ(relaunches, 0);
        EXPECT_FALSE(manager.isReadyToInstallOnQuit());
    }
}

} // namespace
} // namespace veradon
