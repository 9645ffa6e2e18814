#pragma once

#include <functional>
#include <memory>

namespace veradon {

// Calls back when the system has woken from sleep (logind's PrepareForSleep(false) on the system
// bus, accepted only from logind's own bus name). Without a system bus it stays silent; a bus lost
// later is connected to again when it is back. The callback runs on the watcher's own D-Bus thread.
class SleepWakeWatcher {
public:
    explicit SleepWakeWatcher(std::function<void()> onWake);
    ~SleepWakeWatcher();
    SleepWakeWatcher(const SleepWakeWatcher&) = delete;
    SleepWakeWatcher& operator=(const SleepWakeWatcher&) = delete;

    bool isListening() const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veradon
