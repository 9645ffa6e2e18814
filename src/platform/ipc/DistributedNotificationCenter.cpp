#include "platform/ipc/DistributedNotificationCenter.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <mutex>

#include "platform/log/Log.hpp"

namespace veradon {

struct DistributedNotificationCenter::State {
    std::mutex mutex; // sd-bus connections are not thread-safe: one poster connection behind a lock
    std::unique_ptr<sdbus::IConnection> postConnection;
    std::unique_ptr<sdbus::IObject> postObject;
    bool lastPostFailed = false; // an outage is logged once, when it begins
};

namespace {

class DBusObservation final : public DistributedNotificationCenter::Observation {
public:
    DBusObservation(std::unique_ptr<sdbus::IConnection> connection, std::string name,
                    DistributedNotificationCenter::Callback callback)
        : connection_(std::move(connection)), name_(std::move(name)), callback_(std::move(callback)) {
        const std::string rule = std::string("type='signal',interface='") + DistributedNotificationCenter::kInterface +
                                 "',member='" + DistributedNotificationCenter::kMember + "',arg0='" + name_ + "'";
        slot_ = connection_->addMatch(rule, [this](sdbus::Message& message) {
            std::string posted;
            try {
                message >> posted;
            } catch (const sdbus::Error&) {
                return;
            }
            if (posted == name_) callback_(posted);
        });
        connection_->enterEventLoopAsync();
    }

    ~DBusObservation() override {
        try {
            connection_->leaveEventLoop();
        } catch (const sdbus::Error&) {
        }
        slot_.reset();
    }

private:
    std::unique_ptr<sdbus::IConnection> connection_;
    std::string name_;
    DistributedNotificationCenter::Callback callback_;
    sdbus::Slot slot_;
};

bool isSafeName(const std::string& name) {
    // Names go into a match rule: allow only the characters our reverse-domain names use.
    if (name.empty()) return false;
    for (const char c : name) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                        c == '-' || c == '_';
        if (!ok) return false;
    }
    return true;
}

} // namespace

DistributedNotificationCenter::DistributedNotificationCenter() : state_(std::make_unique<State>()) {}
DistributedNotificationCenter::~DistributedNotificationCenter() = default;

DistributedNotificationCenter& DistributedNotificationCenter::shared() {
    static DistributedNotificationCenter center;
    return center;
}

bool DistributedNotificationCenter::post(const std::string& name) {
    if (!isSafeName(name)) return false;
    std::lock_guard lock(state_->mutex);
    try {
        if (!state_->postConnection) {
            state_->postConnection = sdbus::createSessionBusConnection();
            state_->postObject = sdbus::createObject(*state_->postConnection, kObjectPath);
            state_->postObject->finishRegistration();
        }
        state_->postObject->emitSignal(kMember).onInterface(kInterface).withArguments(name);
        state_->lastPostFailed = false;
        return true;
    } catch (const sdbus::Error& e) {
        // The connection is dropped, so the next post connects afresh: a bus that comes back (or a
        // connection that broke once) carries notifications again.
        state_->postObject.reset();
        state_->postConnection.reset();
        if (!state_->lastPostFailed) Log::info("IPC", std::string("No session bus for notifications: ") + e.getMessage());
        state_->lastPostFailed = true;
        return false;
    }
}

std::unique_ptr<DistributedNotificationCenter::Observation> DistributedNotificationCenter::observe(const std::string& name,
                                                                                                 Callback callback) {
    if (!isSafeName(name)) return nullptr;
    try {
        return std::make_unique<DBusObservation>(sdbus::createSessionBusConnection(), name, std::move(callback));
    } catch (const sdbus::Error& e) {
        Log::info("IPC", std::string("No session bus for notifications: ") + e.getMessage());
        return nullptr;
    }
}

} // namespace veradon
