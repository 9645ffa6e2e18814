#pragma once

#include <filesystem>
#include <optional>

#include "core/incoming/MonitorCommand.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon {

class FingerprintStore;

// The application's side of the command channel to the monitor agent: commands written into the
// shared database followed by a wake, and the stop of the agent before a software update.
//
// Threading: callable from any thread. `stopForUpdate` waits (100 ms between attempts), so it is
// meant for a worker thread, never the GUI thread; it watches the current stop token. The one
// process-wide installation lease is guarded by a mutex.
class MonitorClient {
public:
    MonitorClient() = delete;

    // Stores a new command for the action and wakes the agent; returns the command's id. The store's
    // error is thrown and then nothing is posted.
    static Uuid send(MonitorCommand::Action action, FingerprintStore& store);

    // Ends the agent of the database (nullopt: the default database) before an update: until the
    // time limit (seconds; 0 or less makes one attempt) it tries the singleton lock every 100 ms and
    // writes at most one stop command per agent process id, waking the agent after each. True once
    // the lock was free; with `holdForInstallation` the lock is kept until
    // `releaseInstallationLease()`, so no agent can start. While a lock is kept, answers at once
    // whether it is this database's. When the call gives up (time limit, cancellation, failure), the
    // stop commands it wrote that the agent has not taken yet are withdrawn, so no agent ends later
    // unasked. Never throws: a failure is logged and gives false; a cancellation gives false without
    // a log line.
    static bool stopForUpdate(const std::optional<std::filesystem::path>& databaseURL, double timeout,
                              bool holdForInstallation);

    // Gives back the singleton lock kept by `stopForUpdate` (no wake); nothing when none is kept.
    static void releaseInstallationLease();
};

} // namespace veradon
