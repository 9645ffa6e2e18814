#pragma once

#include <memory>
#include <mutex>

namespace veradon {

class ChildProcess;

// The shared state of one program run: the running child and why it was stopped. The run, its
// watchdog and the caller's cancellation meet here, so a kill is never lost between launch and
// attach: a cancellation or time-out that comes first kills the child the moment it is attached.
//
// Threading: every operation may be called from any thread; the lock guards the fields, and kills
// happen outside it (through the child's pidfd, so a late kill cannot reach another process).
class RunningProcessBox {
public:
    void attach(std::shared_ptr<ChildProcess> process);
    // Forgets the process, but only if it is the one attached.
    void clear(const std::shared_ptr<ChildProcess>& process);

    void terminate(bool markCancelled, bool markTimedOut);
    void cancelAndTerminate() { terminate(true, false); }
    void timeoutAndTerminate() { terminate(false, true); }

    bool wasCancelled() const;
    bool didTimeOut() const;

private:
    mutable std::mutex lock_;
    std::shared_ptr<ChildProcess> process_;
    bool timedOut_ = false;
    bool cancelled_ = false;
};

} // namespace veradon
