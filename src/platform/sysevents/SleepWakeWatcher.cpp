/*
 * Listens on the system bus for logind's sleep signal and calls back on wake. The signal carries
 * one flag, true before sleep and false after it, and the handler acts only on false.
 */
#include "platform/sysevents/SleepWakeWatcher.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/ipc/BusSignalListener.hpp"

namespace veradon {

struct SleepWakeWatcher::State {
    std::unique_ptr<BusSignalListener> listener;
};

SleepWakeWatcher::SleepWakeWatcher(std::function<void()> onWake) : state_(std::make_unique<State>()) {
    auto handler = [onWake = std::move(onWake)](sdbus::Message& message) {
        bool goingToSleep = true;
        try {
            message >> goingToSleep;
        } catch (const sdbus::Error&) {
            // A message without a readable flag is dropped, so it does not count as a wake.
            return;
        }
        if (!goingToSleep) onWake();
    };
    state_->listener = BusSignalListener::start(
        BusSignalListener::Bus::system,
        {{"type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
          "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'",
          std::move(handler)}},
        "SystemEvents", "wake notifications");
}

// Defaulted here because unique_ptr can delete State only where it is complete.
SleepWakeWatcher::~SleepWakeWatcher() = default;

bool SleepWakeWatcher::isListening() const { return state_->listener != nullptr; }

} // namespace veradon
