#pragma once

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/files/io/LockFile.hpp"

namespace veradon {

// One party's locks on the lock files beside the database ("<database>.monitor-lock",
// ".intent-lock", ".work-lock"), given back when the lease is destroyed: each lock is released and
// its file closed in order, then, for a foreground lease, the agent is woken. Every lock attempt is
// non-blocking; waiting is a loop of attempts with sleeps that watch the current stop token.
//
// - singleton lease (the agent for its life; the application to prove the agent stopped): monitor-lock;
// - background lease (the agent for one pass of heavy work): work-lock;
// - foreground lease (the application for one heavy operation): work-lock, then intent-lock (shared).
//
// A lease may be destroyed on any thread. Lock failures other than "busy" throw std::system_error.
class MonitorWorkloadLease {
public:
    ~MonitorWorkloadLease();
    MonitorWorkloadLease(const MonitorWorkloadLease&) = delete;
    MonitorWorkloadLease& operator=(const MonitorWorkloadLease&) = delete;

    // A singleton or background lease, or nullptr when the lock is busy. Never waits.
    static std::unique_ptr<MonitorWorkloadLease> tryBackground(const std::filesystem::path& databasePath,
                                                               bool singleton);

    // Waits as long as it takes (20 ms between intent attempts, 50 ms between work attempts) and
    // returns a foreground lease; posts one wake once the intent lock is held. Throws
    // CancellationError when the current stop token is stopped, leaving no lock held.
    static std::unique_ptr<MonitorWorkloadLease> foreground(const std::filesystem::path& databasePath);

    // True while the application holds or wants the workload (the agent's test before a pass): an
    // exclusive attempt on the intent lock fails. The attempt is released at once.
    static bool isForegroundRequestPending(const std::filesystem::path& databasePath);

    // "<database path>.<suffix>".
    static std::filesystem::path lockPath(const std::filesystem::path& databasePath, std::string_view suffix);

private:
    MonitorWorkloadLease(std::vector<LockFile> locks, bool wakesMonitor);

    std::vector<LockFile> locks_;
    bool wakesMonitor_;
};

} // namespace veradon
