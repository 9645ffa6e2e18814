#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include <QObject>

namespace veradon {
class TerminationSignalPipe;
}

namespace veradon::shell {

// Turns SIGTERM, SIGINT and SIGHUP (the session ending, a service manager, a terminal) into a call
// on the main thread, and makes sure the process ends even when that thread never gets to it. A
// thread of its own waits on the signal pipe (TerminationSignalPipe) and hands each signal to the
// main thread's event loop; when the loop has not taken it within `answer`, or the application has
// not ended (this object gone) within `finish` after it took it, the process ends by the signal's
// default action. `finish` leaves the quit time to stop its long work (a merge rolls back, an import
// keeps whole entries) or to let a move to the Trash end. Nothing is lost that was committed: the
// database commits whole transactions only.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    struct Limits {
        std::chrono::milliseconds answer{std::chrono::seconds(10)};
        std::chrono::milliseconds finish{std::chrono::seconds(30)};
    };

    explicit TerminationSignals(std::function<void()> onSignal, QObject* parent = nullptr);
    TerminationSignals(std::function<void()> onSignal, Limits limits, QObject* parent = nullptr);
    ~TerminationSignals() override;

private:
    void watch();
    [[noreturn]] static void endNow(int signal, const char* why);

    std::function<void()> onSignal_;
    Limits limits_;
    std::unique_ptr<TerminationSignalPipe> pipe_;
    int wake_[2] = {-1, -1}; // wakes the watching thread when this object goes
    std::mutex mutex_;
    std::condition_variable changed_;
    bool answered_ = false;
    bool ending_ = false;
    std::thread watcher_;
};

} // namespace veradon::shell
