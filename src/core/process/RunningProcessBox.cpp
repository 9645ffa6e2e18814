/*
 * Stops a child whichever comes first, its launch or the request to stop it. Terminating sets a
 * flag and then reads the pointer, attaching sets the pointer and then reads the flags, both under
 * one lock, so the later one does the kill. The flags are never reset, so a box serves one run.
 */
#include "core/process/RunningProcessBox.hpp"

#include "platform/process/ChildProcess.hpp"

namespace veradon {

void RunningProcessBox::attach(std::shared_ptr<ChildProcess> process) {
    bool killNow;
    {
        std::lock_guard guard(lock_);
        process_ = process;
        killNow = cancelled_ || timedOut_;
    }
    if (killNow && process) process->kill();
}

void RunningProcessBox::clear(const std::shared_ptr<ChildProcess>& process) {
    std::lock_guard guard(lock_);
    if (process_ == process) process_.reset();
}

void RunningProcessBox::terminate(bool markCancelled, bool markTimedOut) {
    std::shared_ptr<ChildProcess> process;
    {
        std::lock_guard guard(lock_);
        if (markCancelled) cancelled_ = true;
        if (markTimedOut) timedOut_ = true;
        // The copy keeps the child object alive if clear() drops the box's reference before the
        // kill below.
        process = process_;
    }
    // A child that has already been reaped is not signalled (the pidfd refuses it).
    if (process) process->kill();
}

bool RunningProcessBox::wasCancelled() const {
    std::lock_guard guard(lock_);
    return cancelled_;
}

bool RunningProcessBox::didTimeOut() const {
    std::lock_guard guard(lock_);
    return timedOut_;
}

} // namespace veradon
