/*
 * A watching thread waits for a termination signal, queues the callback on this object's thread
 * and then enforces two time limits. The mutex guards answered_ and ending_, which the callback
 * and the destructor set and the watcher waits on. The destructor must stop and join the watcher
 * before it closes the descriptors.
 */
#include "shell/bridges/TerminationSignals.hpp"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <unistd.h>

#include "platform/log/Log.hpp"
#include "platform/process/TerminationSignalPipe.hpp"

namespace veradon::shell {

TerminationSignals::TerminationSignals(std::function<void()> onSignal, QObject* parent)
    : TerminationSignals(std::move(onSignal), Limits{}, parent) {}

TerminationSignals::TerminationSignals(std::function<void()> onSignal, Limits limits, QObject* parent)
    : QObject(parent), onSignal_(std::move(onSignal)), limits_(limits) {
    try {
        pipe_ = std::make_unique<TerminationSignalPipe>();
    } catch (const std::exception&) {
        // No watcher is started and wake_ stays at -1, which the destructor checks for.
        return; // no pipe: the signals keep their default action
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        pipe_.reset(); // nothing could watch it: the default action again
        return;
    }
    // Started last, once everything watch() uses is ready.
    watcher_ = std::thread([this] { watch(); });
}

TerminationSignals::~TerminationSignals() {
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    // Wakes a watcher waiting on a time limit; the byte written below wakes one still in poll().
    changed_.notify_all();
    if (watcher_.joinable()) {
        const char byte = 0;
        [[maybe_unused]] const auto written = ::write(wake_[1], &byte, 1);
        watcher_.join();
    }
    for (const int end : wake_) {
        if (end >= 0) ::close(end);
    }
    pipe_.reset(); // the default handlers again
}

void TerminationSignals::watch() {
    pollfd watched[2] = {{pipe_->descriptor(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int signal = 0;
    while (signal == 0) {
        if (::poll(watched, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the signal pipe, so destruction wins when both are ready.
        if (watched[1].revents != 0) return; // this object goes
        // A result of 0 means no signal was taken, and the loop waits again.
        if (watched[0].revents != 0) signal = pipe_->take();
    }
    Log::info("Termination", std::string("received ") + TerminationSignalPipe::name(signal) + ", quitting");
    QMetaObject::invokeMethod(
        this,
        [this] {
            {
                // Marked before onSignal_ runs, so a slow quit counts against the finish limit,
                // not the answer limit. The lock is released before the callback.
                std::lock_guard lock(mutex_);
                answered_ = true;
            }
            changed_.notify_all();
            if (onSignal_) onSignal_();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(mutex_);
    // Destruction also ends this wait, and the second one then returns at once.
    if (!changed_.wait_for(lock, limits_.answer, [this] { return answered_ || ending_; })) {
        endNow(signal, "the main thread did not take it");
    }
    if (!changed_.wait_for(lock, limits_.finish, [this] { return ending_; })) endNow(signal, "the application did not end in time");
}

void TerminationSignals::endNow(int signal, const char* why) {
    Log::error("Termination", std::string("received ") + TerminationSignalPipe::name(signal) + " but " + why +
                                  "; ending now");
    std::signal(signal, SIG_DFL);
    ::kill(::getpid(), signal);
    // Follows the shell convention: SIGTERM, 15, gives 143.
    std::_Exit(128 + signal); // when the signal was blocked
}

} // namespace veradon::shell
