#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stop_token>
#include <thread>

#include <condition_variable>

#include "core/monitor/MonitorClient.hpp"
#include "core/monitor/MonitorIPC.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/concurrency/Cancellation.hpp"
#include "platform/files/io/LockFile.hpp"
#include "platform/ipc/DistributedNotificationCenter.hpp"
#include "platform/log/Log.hpp"
#include "support/ChildProcess.hpp"
#include "support/TempDir.hpp"
#include "support/Waiting.hpp"

using namespace veradon;
using namespace std::chrono_literals;

namespace {

std::mutex gLogMutex;
std::vector<std::string> gLogLines;
void captureLine(Log::Level, std::string_view, std::string_view message) {
    std::lock_guard lock(gLogMutex);
    gLogLines.emplace_back(message);
}

class MonitorClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        gLogLines.clear();
        Log::setSink(&captureLine);
        SQLiteDatabase(databasePath)
            .execute("CREATE TABLE written_commands(id TEXT);"
                     "CREATE TRIGGER remember_commands AFTER INSERT ON monitor_commands "
                     "BEGIN INSERT INTO written_commands VALUES(NEW.id); END;");
    }
    void TearDown() override {
        MonitorClient::releaseInstallationLease();
        Log::setSink(nullptr);
    }

    // The stored commands in insertion order: (action, target or -1, acknowledged).
    struct StoredCommand {
        MonitorCommand command;
        bool acknowledged;
    };
    std::vector<StoredCommand> commands() {
        SQLiteDatabase raw(databasePath);
        auto query = raw.prepare("SELECT payload, acknowledged_at IS NOT NULL FROM monitor_commands ORDER BY rowid;");
        std::vector<StoredCommand> result;
        while (query.nextRow()) {
            const auto bytes = *query.columnData(0);
            result.push_back({json::parse(std::string(bytes.begin(), bytes.end())).get<MonitorCommand>(), query.columnBool(1)});
        }
        return result;
    }
    std::vector<std::int32_t> stopTargets() {
        std::vector<std::int32_t> targets;
        for (const auto& stored : commands()) {
            EXPECT_EQ(stored.command.action, MonitorCommand::Action::stopForUpdate);
            targets.push_back(stored.command.targetProcessID.value_or(-1));
        }
        return targets;
    }
    void publishStatus(std::int32_t processID) {
        MonitorStatus status;
        status.processID = processID;
        const std::string text = json::dump(Json(status));
        SQLiteDatabase raw(databasePath);
        auto statement = raw.prepare("INSERT OR REPLACE INTO monitor_values(key,value) VALUES('status',?);");
        statement.bindData(1, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
        statement.run();
    }
    // How many commands were ever stored, withdrawn ones included (a trigger made in SetUp counts them).
    int writtenCommandCount() {
        SQLiteDatabase raw(databasePath);
        auto count = raw.prepare("SELECT COUNT(*) FROM written_commands;");
        return count.nextRow() ? static_cast<int>(count.columnInt(0)) : -1;
    }
    bool singletonLockIsFree() {
        LockFile probe(MonitorWorkloadLease::lockPath(databasePath, "monitor-lock"));
        return probe.tryLock(LockFile::Mode::exclusive);
    }
    std::unique_ptr<test::ChildProcess> startAgent(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), databasePath.string());
        auto agent = std::make_unique<test::ChildProcess>(test::helperProgram("veradon-fake-agent"), arguments);
        EXPECT_EQ(agent->readLine(), "ready");
        return agent;
    }

    test::TempDir dir;
    std::filesystem::path databasePath = FingerprintStore::databasePath(dir.path());
    FingerprintStore store{databasePath};
};

} // namespace

TEST_F(MonitorClientTest, SendStoresAnUntargetedCommandAndReturnsItsID) {
    const Uuid reload = MonitorClient::send(MonitorCommand::Action::reload, store);
    const Uuid ask = MonitorClient::send(MonitorCommand::Action::requestNotificationAuthorization, store);
    const auto stored = commands();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].command.id, reload);
    EXPECT_EQ(stored[0].command.action, MonitorCommand::Action::reload);
    EXPECT_EQ(stored[1].command.id, ask);
    EXPECT_EQ(stored[1].command.action, MonitorCommand::Action::requestNotificationAuthorization);
    for (const auto& s : stored) {
        EXPECT_FALSE(s.command.targetProcessID);
        EXPECT_FALSE(s.acknowledged);
    }
}

TEST_F(MonitorClientTest, SendWakesTheAgentOnlyAfterStoringTheCommand) {
    std::mutex mutex;
    std::condition_variable changed;
    int wakes = 0;
    bool marker = false;
    auto& center = DistributedNotificationCenter::shared();
    const auto wakeObservation = center.observe(MonitorIPC::wake, [&](const std::string&) {
        std::lock_guard lock(mutex);
        ++wakes;
        changed.notify_all();
    });
    const auto markerObservation = center.observe("test.marker", [&](const std::string&) {
        std::lock_guard lock(mutex);
        marker = true;
        changed.notify_all();
    });
    ASSERT_TRUE(wakeObservation && markerObservation) << "no session bus";

    MonitorClient::send(MonitorCommand::Action::reload, store);
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, test::kPatience, [&] { return wakes == 1; }));
    }
    SQLiteDatabase(databasePath).execute("DROP TABLE monitor_commands;");
    EXPECT_THROW(MonitorClient::send(MonitorCommand::Action::reload, store), SQLiteError);
    // Signals of one sender arrive in order: once the marker is in, a wake from the failed send
    // would have arrived too.
    center.post("test.marker");
    std::unique_lock lock(mutex);
    EXPECT_TRUE(changed.wait_for(lock, test::kPatience, [&] { return marker; }));
    EXPECT_EQ(wakes, 1);
}

TEST_F(MonitorClientTest, StopsAnAgentProcessWithOneCommandAimedAtIt) {
    auto agent = startAgent({"obey"});
    const auto agentID = static_cast<std::int32_t>(agent->pid());
    EXPECT_FALSE(singletonLockIsFree());

    EXPECT_TRUE(MonitorClient::stopForUpdate(databasePath, 10, false));
    EXPECT_EQ(agent->wait(), 0); // the agent ended because of the command
    EXPECT_EQ(stopTargets(), std::vector<std::int32_t>{agentID});
    EXPECT_TRUE(commands().front().acknowledged);
    EXPECT_TRUE(singletonLockIsFree()); // hold off: the lock was given back at once
}

TEST_F(MonitorClientTest, AnAgentThatStaysGetsOneCommandPerProcessAndTheCallTimesOut) {
    auto agent = startAgent({"ignore"});
    // About five attempts within the limit; the same process is asked only once. (Whether the
    // agent took the command before the call gave up decides whether it stays; either is right.)
    EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 0.5, false));
    EXPECT_EQ(writtenCommandCount(), 1);
    for (const auto target : stopTargets()) EXPECT_EQ(target, agent->pid());
    EXPECT_TRUE(gLogLines.empty()); // running out of time is no failure to log
}

TEST_F(MonitorClientTest, AnAgentRestartedUnderAnotherIDGetsASecondCommand) {
    // The helper, once asked, names this test process as the agent (alive), and ends only when a
    // command aimed at that id arrives.
    const auto self = static_cast<std::int32_t>(::getpid());
    auto agent = startAgent({"relabel", std::to_string(self)});
    const auto agentID = static_cast<std::int32_t>(agent->pid());
    EXPECT_TRUE(MonitorClient::stopForUpdate(databasePath, 10, false));
    EXPECT_EQ(agent->wait(), 0);
    EXPECT_EQ(stopTargets(), (std::vector<std::int32_t>{agentID, self}));
}

TEST_F(MonitorClientTest, ATimeLimitOfZeroOrLessMakesExactlyOneAttempt) {
    // The singleton lock is held here and given back as soon as the stop command appears: a second
    // attempt, 100 ms later, would find it free.
    for (const double limit : {0.0, -1.0, 60.0}) {
        SCOPED_TRACE(limit);
        SQLiteDatabase(databasePath).execute("DELETE FROM monitor_commands; DELETE FROM written_commands;");
        publishStatus(static_cast<std::int32_t>(::getpid()));
        auto lease = MonitorWorkloadLease::tryBackground(databasePath, true);
        ASSERT_TRUE(lease);
        std::atomic<bool> done = false;
        std::thread releaser([&] {
            SQLiteDatabase raw(databasePath);
            while (!done) {
                auto count = raw.prepare("SELECT COUNT(*) FROM monitor_commands;");
                if (count.nextRow() && count.columnInt(0) > 0) {
                    lease.reset();
                    return;
                }
                std::this_thread::sleep_for(2ms);
            }
        });
        const bool stopped = MonitorClient::stopForUpdate(databasePath, limit, false);
        done = true;
        releaser.join();
        EXPECT_EQ(stopped, limit > 0);
        EXPECT_EQ(writtenCommandCount(), 1); // the command is written even on the only attempt
        // ...and withdrawn again when that attempt gives up.
        EXPECT_EQ(stopTargets().size(), limit > 0 ? 1u : 0u);
    }
}

TEST_F(MonitorClientTest, StopCommandsTheAgentHasNotTakenAreWithdrawnWhenTheWaitEndsInVain) {
    // An agent that holds its lock and names a live process but reads no commands (busy, or
    // suspended): a stop command left behind would end it later with no one to start it again.
    auto lease = MonitorWorkloadLease::tryBackground(databasePath, true);
    ASSERT_TRUE(lease);
    publishStatus(static_cast<std::int32_t>(::getpid()));

    EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 0.3, true));
    EXPECT_EQ(writtenCommandCount(), 1);
    EXPECT_TRUE(commands().empty());

    // The same when the caller stops waiting.
    std::stop_source stop;
    std::thread canceller([&] {
        EXPECT_TRUE(test::pollUntil([&] { return writtenCommandCount() == 2; })); // this call asked
        stop.request_stop();
    });
    {
        cancellation::Scope scope(stop.get_token());
        EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 10, true));
    }
    canceller.join();
    EXPECT_EQ(writtenCommandCount(), 2);
    EXPECT_TRUE(commands().empty());

    // A command the agent already took stays: that agent is on its way out.
    lease.reset();
    auto agent = startAgent({"ignore"});
    std::stop_source taken;
    std::thread stopper([&] {
        EXPECT_TRUE(test::pollUntil([&] {
            const auto stored = commands();
            return !stored.empty() && stored.back().acknowledged;
        }));
        taken.request_stop();
    });
    {
        cancellation::Scope scope(taken.get_token());
        EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 600, false));
    }
    stopper.join();
    const auto stored = commands();
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_TRUE(stored[0].acknowledged);
}

TEST_F(MonitorClientTest, NoCommandForAMissingOrDeadAgent) {
    auto lease = MonitorWorkloadLease::tryBackground(databasePath, true); // "someone" holds the lock
    ASSERT_TRUE(lease);
    EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 0, false)); // no status at all
    pid_t dead = 0;
    {
        test::ChildProcess child("/bin/true", {});
        dead = child.pid();
        child.wait();
    }
    for (const std::int32_t processID : {0, -5, static_cast<std::int32_t>(dead)}) {
        publishStatus(processID);
        EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 0.2, false)) << processID;
    }
    EXPECT_TRUE(commands().empty());
}

TEST_F(MonitorClientTest, HoldKeepsTheLockForTheSameDatabaseOnly) {
    test::TempDir otherDir;
    const auto otherDatabase = FingerprintStore::databasePath(otherDir.path());

    EXPECT_TRUE(MonitorClient::stopForUpdate(databasePath, 0, true));
    EXPECT_FALSE(singletonLockIsFree());
    EXPECT_FALSE(MonitorWorkloadLease::tryBackground(databasePath, true)); // no agent can start

    EXPECT_TRUE(MonitorClient::stopForUpdate(databasePath, 0, true));
    EXPECT_FALSE(MonitorClient::stopForUpdate(otherDatabase, 0, false));
    EXPECT_TRUE(commands().empty());
    EXPECT_FALSE(std::filesystem::exists(MonitorWorkloadLease::lockPath(otherDatabase, "monitor-lock")));

    MonitorClient::releaseInstallationLease();
    EXPECT_TRUE(singletonLockIsFree());
    EXPECT_TRUE(MonitorClient::stopForUpdate(otherDatabase, 0, false));
}

TEST_F(MonitorClientTest, AFailureIsLoggedAndAnswersFalse) {
    // The database would lie below a plain file: the store cannot be opened.
    const auto blocker = dir.write("plain-file", "x");
    EXPECT_FALSE(MonitorClient::stopForUpdate(blocker / "fingerprints.sqlite", 10, true));
    ASSERT_EQ(gLogLines.size(), 1u);
    EXPECT_TRUE(gLogLines[0].starts_with("Monitor shutdown failed: ")) << gLogLines[0];
    // Nothing is kept: another database still gets its own answer.
    EXPECT_TRUE(MonitorClient::stopForUpdate(databasePath, 0, false));
}

TEST_F(MonitorClientTest, ACancelledWaitAnswersFalseWithoutAFailureLine) {
    auto lease = MonitorWorkloadLease::tryBackground(databasePath, true); // an agent that never ends
    ASSERT_TRUE(lease);
    std::stop_source stop;
    stop.request_stop();
    cancellation::Scope scope(stop.get_token());
    EXPECT_FALSE(MonitorClient::stopForUpdate(databasePath, 10, false));
    EXPECT_TRUE(gLogLines.empty()) << gLogLines.front();
}
