#include "platform/sysevents/SleepWakeWatcher.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include "platform/log/Log.hpp"

namespace veradon {

struct SleepWakeWatcher::State {
    std::unique_ptr<sdbus::IConnection> connection;
    sdbus::Slot slot;
};

SleepWakeWatcher::SleepWakeWatcher(std::function<void()> onWake) : state_(std::make_unique<State>()) {
    try {
        auto connection = sdbus::createSystemBusConnection();
        state_->slot = connection->addMatch(
            "type='signal',sender='org.freedesktop.login1',path='/org/freedesktop/login1',"
            "interface='org.freedesktop.login1.Manager',member='PrepareForSleep'",
            [onWake](sdbus::Message& message) {
                bool goingToSleep = true;
                try {
                    message >> goingToSleep;
                } catch (const sdbus::Error&) {
                    return;
                }
                if (!goingToSleep) onWake();
            });
        connection->enterEventLoopAsync();
        state_->connection = std::move(connection);
    } catch (const sdbus::Error& e) {
        Log::info("SystemEvents", std::string("No system bus for wake notifications: ") + e.getMessage());
    }
}

SleepWakeWatcher::~SleepWakeWatcher() {
    if (state_->connection) {
        try {
            state_->connection->leaveEventLoop();
        } catch (const sdbus::Error&) {
        }
    }
    state_->slot.reset();
}

bool SleepWakeWatcher::isListening() const { return state_->connection != nullptr; }

} // namespace veradon
