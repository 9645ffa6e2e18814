/*
 * Shares heavy work between the agent and the application through lock files. Both sides take the
 * intent lock before the work lock. The application keeps its shared intent lock while it waits
 * for the work lock, so the agent's exclusive intent attempt fails and no new background pass
 * starts ahead of it. The agent never waits: a busy lock gives it nullptr.
 */
#include "core/monitor/MonitorWorkloadLease.hpp"

#include <chrono>

#include "core/monitor/MonitorIPC.hpp"
#include "platform/concurrency/Cancellation.hpp"

namespace veradon {

using namespace std::chrono_literals;

MonitorWorkloadLease::MonitorWorkloadLease(std::vector<LockFile> locks, bool wakesMonitor)
    : locks_(std::move(locks)), wakesMonitor_(wakesMonitor) {}

MonitorWorkloadLease::~MonitorWorkloadLease() {
    // Follows the vector's order, so a foreground lease frees work before intent; the wake comes
    // last, when the agent can find both free.
    for (auto& lock : locks_) {
        lock.unlock();
        lock.close();
    }
    if (wakesMonitor_) MonitorIPC::post(MonitorIPC::wake);
}

std::filesystem::path MonitorWorkloadLease::lockPath(const std::filesystem::path& databasePath,
                                                     std::string_view suffix) {
    std::filesystem::path path = databasePath;
    path += ".";
    path += std::string(suffix);
    return path;
}

std::unique_ptr<MonitorWorkloadLease> MonitorWorkloadLease::tryBackground(const std::filesystem::path& databasePath,
                                                                          bool singleton) {
    if (singleton) {
        // Touches neither intent nor work, so a singleton lease can be held alongside a background
        // one.
        LockFile monitor(lockPath(databasePath, "monitor-lock"));
        if (!monitor.tryLock(LockFile::Mode::exclusive)) return nullptr;
        std::vector<LockFile> locks;
        locks.push_back(std::move(monitor));
        return std::unique_ptr<MonitorWorkloadLease>(new MonitorWorkloadLease(std::move(locks), false));
    }
    // The agent holds the intent lock only across its attempt on the work lock.
    LockFile intent(lockPath(databasePath, "intent-lock"));
    bool intentHeld = false;
    try {
        // A system error in this attempt counts as busy; errors from the work lock below still
        // reach the caller.
        intentHeld = intent.tryLock(LockFile::Mode::exclusive);
    } catch (const std::system_error&) {
        intentHeld = false;
    }
    if (!intentHeld) return nullptr;
    LockFile work(lockPath(databasePath, "work-lock")); // a throw closes (and so releases) the intent file
    const bool workHeld = work.tryLock(LockFile::Mode::exclusive);
    intent.unlock();
    intent.close();
    if (!workHeld) return nullptr;
    std::vector<LockFile> locks;
    locks.push_back(std::move(work));
    return std::unique_ptr<MonitorWorkloadLease>(new MonitorWorkloadLease(std::move(locks), false));
}

std::unique_ptr<MonitorWorkloadLease> MonitorWorkloadLease::foreground(const std::filesystem::path& databasePath) {
    // Every early exit below closes the files opened so far through their destructors.
    LockFile intent(lockPath(databasePath, "intent-lock"));
    // Shared mode lets several foreground requests hold the intent lock together; only an
    // exclusive holder makes this loop wait.
    while (!intent.tryLock(LockFile::Mode::shared)) {
        cancellation::checkCancellation();
        cancellation::sleepFor(20ms);
    }
    LockFile work(lockPath(databasePath, "work-lock"));
    // Posted after the intent lock is held, so an agent that wakes at once already sees the
    // request.
    MonitorIPC::post(MonitorIPC::wake);
    while (!work.tryLock(LockFile::Mode::exclusive)) {
        cancellation::checkCancellation();
        cancellation::sleepFor(50ms);
    }
    // Honours a stop that arrived during the successful attempt; the throw releases both files.
    cancellation::checkCancellation();
    std::vector<LockFile> locks;
    locks.push_back(std::move(work));
    locks.push_back(std::move(intent));
    return std::unique_ptr<MonitorWorkloadLease>(new MonitorWorkloadLease(std::move(locks), true));
}

bool MonitorWorkloadLease::isForegroundRequestPending(const std::filesystem::path& databasePath) {
    LockFile intent(lockPath(databasePath, "intent-lock"));
    return !intent.tryLock(LockFile::Mode::exclusive);
}

} // namespace veradon
