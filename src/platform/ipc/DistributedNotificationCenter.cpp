/*
 * Sends and receives bare names as session bus signals. Posting shares one lazily made connection,
 * guarded by the mutex in State; each observation has its own BusSignalListener, so a broken
 * posting connection does not disturb observers. A name passes isSafeName on both sides before it
 * reaches the bus.
 */
#include "platform/ipc/DistributedNotificationCenter.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <mutex>

#include "platform/ipc/BusSignalListener.hpp"
#include "platform/log/Log.hpp"

namespace veradon {

// The object is declared after its connection and reset before it everywhere, because it is
// registered on that connection.
struct DistributedNotificationCenter::State {
    std::mutex mutex; // sd-bus connections are not thread-safe: one poster connection behind a lock
    std::unique_ptr<sdbus::IConnection> postConnection;
    std::unique_ptr<sdbus::IObject> postObject;
    bool lastPostFailed = false; // an outage is logged once, when it begins
};

namespace {

// Ties the callbacks to the observer's handle: destroying it joins the listening thread, so no
// callback runs afterwards. For the same reason it must not be destroyed from within its own
// callback.
class DBusObservation final : public DistributedNotificationCenter::Observation {
public:
    explicit DBusObservation(std::unique_ptr<BusSignalListener> listener) : listener_(std::move(listener)) {}

private:
    std::unique_ptr<BusSignalListener> listener_;
};

bool isSafeName(const std::string& name) {
    // Names go into a match rule: allow only the characters our reverse-domain names use.
    if (name.empty()) return false;
    // A quote would end the quoted arg0 value in the rule: "a-b.c_1" passes, "a'b" does not.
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
        // Looking first lets this same post reconnect; a dead connection found only while sending
        // would end in the catch and return false.
        if (state_->postConnection && !isAlive(*state_->postConnection)) {
            state_->postObject.reset(); // the bus went away since the last post
            state_->postConnection.reset();
        }
        if (!state_->postConnection) {
            state_->postConnection = sdbus::createSessionBusConnection();
            state_->postObject = sdbus::createObject(*state_->postConnection, kObjectPath);
            state_->postObject->finishRegistration();
        }
        state_->postObject->emitSignal(kMember).onInterface(kInterface).withArguments(name);
        // Cleared on success, so the next outage is logged again.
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
    // A refused name gives the same nullptr as a missing bus, but without a log line.
    if (!isSafeName(name)) return nullptr;
    // The arg0 condition has the bus filter by name, so this listener is not woken for other
    // names.
    const std::string rule = std::string("type='signal',interface='") + kInterface + "',member='" + kMember +
                             "',arg0='" + name + "'";
    auto handler = [name, callback = std::move(callback)](sdbus::Message& message) {
        std::string posted;
        try {
            message >> posted;
        } catch (const sdbus::Error&) {
            // A signal whose first argument is not a string is ignored; anyone on the session bus
            // may send one.
            return;
        }
        // Compared again here, so the callback does not depend on the bus's filtering alone.
        if (posted == name) callback(posted);
    };
    auto listener = BusSignalListener::start(BusSignalListener::Bus::session, {{rule, std::move(handler)}}, "IPC",
                                             "notifications");
    if (!listener) return nullptr;
    return std::make_unique<DBusObservation>(std::move(listener));
}

} // namespace veradon
