/*
 * Talks to the session bus over two separate channels: a connection for calls, made when first
 * needed, and a listener whose own thread receives the server's signals. The set of posted ids
 * ties them together: a successful post adds its id, and a signal reaches the caller's handlers
 * only if its id is in that set. One mutex guards the set and the call connection, and it stays
 * held through whole bus calls, so a signal arriving during a post waits until that post has
 * finished. A bus error drops the call connection, and the next call makes a new one.
 */
#include "platform/notify/DesktopNotifications.hpp"

#include <sdbus-c++/sdbus-c++.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include "platform/ipc/BusSignalListener.hpp"
#include "platform/log/Log.hpp"

namespace veradon {
namespace {

// Applies to each bus call separately. Posting makes two calls under the lock, so other threads
// that need the lock can wait for about twice this long.
constexpr auto kCallTimeout = std::chrono::seconds(5);

} // namespace

struct DesktopNotifications::State {
    std::string appName;
    std::string icon;
    std::string desktopEntry;

    std::mutex mutex; // guards the call connection and the posted ids
    std::unique_ptr<sdbus::IConnection> calls;
    // A close removes the id, while a click leaves it in place, so one notification can report
    // several clicks.
    std::set<std::uint32_t> posted;

    std::unique_ptr<BusSignalListener> signals; // its own thread delivers clicks and closes

    // The caller must hold the mutex and keep it while using the reference, because a later call
    // may replace the connection.
    sdbus::IConnection& connection() {
        if (calls && !isAlive(*calls)) calls.reset(); // the bus went away since the last call
        if (!calls) calls = sdbus::createSessionBusConnection();
        return *calls;
    }
    // Takes the mutex itself, which is not recursive, so code that already holds it must not call
    // this.
    bool isOurs(std::uint32_t id) {
        std::lock_guard lock(mutex);
        return posted.contains(id);
    }
    void forget(std::uint32_t id) {
        std::lock_guard lock(mutex);
        posted.erase(id);
    }
};

DesktopNotifications::DesktopNotifications(std::string appName, std::string icon, std::string desktopEntry)
    : state_(std::make_unique<State>()) {
    state_->appName = std::move(appName);
    state_->icon = std::move(icon);
    state_->desktopEntry = std::move(desktopEntry);
}

DesktopNotifications::~DesktopNotifications() {
    state_->signals.reset(); // its handlers use the state
}

std::string DesktopNotifications::escapedMarkup(const std::string& text) {
    std::string escaped;
    escaped.reserve(text.size());
    // A single pass never escapes its own output: "a<b" becomes "a&lt;b". Running the function on
    // that result would give "a&amp;lt;b", so text must be escaped exactly once.
    for (const char c : text) {
        switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}

void DesktopNotifications::listen(ActionHandler onAction, ClosedHandler onClosed) {
    State* state = state_.get();
    // The bus matches sender= against the current owner of the well-known name, so signals from any
    // other peer never reach us.
    const std::string base = std::string("type='signal',sender='") + kServiceName + "',path='" + kObjectPath +
                             "',interface='" + kInterface + "',member=";
    std::vector<BusSignalListener::Match> matches;
    matches.push_back({base + "'ActionInvoked'", [state, onAction](sdbus::Message& message) {
                           std::uint32_t id = 0;
                           std::string key;
                           try {
                               message >> id >> key;
                           } catch (const sdbus::Error&) {
                               return;
                           }
                           // The lock is already released when the handler runs, so the handler
                           // may post again without deadlock.
                           if (state->isOurs(id)) onAction(id, key);
                       }});
    matches.push_back({base + "'NotificationClosed'", [state, onClosed](sdbus::Message& message) {
                           std::uint32_t id = 0;
                           try {
                               message >> id;
                           } catch (const sdbus::Error&) {
                               return;
                           }
                           if (!state->isOurs(id)) return;
                           // Forgetting comes first, so a second close or a late click for the
                           // same id fails the ownership check and is dropped.
                           state->forget(id);
                           onClosed(id);
                       }});
    state_->signals = BusSignalListener::start(BusSignalListener::Bus::session, std::move(matches),
                                               "IncomingNotifications", "notification clicks");
}

DesktopNotifications::Availability DesktopNotifications::availability() {
    std::lock_guard lock(state_->mutex);
    try {
        // The question goes to the bus itself rather than to the notification server, so asking
        // does not start a server that is merely activatable.
        auto bus = sdbus::createProxy(state_->connection(), "org.freedesktop.DBus", "/org/freedesktop/DBus");
        bool owned = false;
        bus->callMethod("NameHasOwner").onInterface("org.freedesktop.DBus").withTimeout(kCallTimeout)
            .withArguments(std::string(kServiceName)).storeResultsTo(owned);
        if (owned) return Availability::authorized;
        std::vector<std::string> activatable;
        bus->callMethod("ListActivatableNames").onInterface("org.freedesktop.DBus").withTimeout(kCallTimeout)
            .storeResultsTo(activatable);
        const bool canStart = std::find(activatable.begin(), activatable.end(), kServiceName) != activatable.end();
        return canStart ? Availability::authorized : Availability::denied;
    } catch (const sdbus::Error&) {
        state_->calls.reset();
        return Availability::notDetermined;
    }
}

std::uint32_t DesktopNotifications::post(const Notification& notification, const PostedHandler& onPosted) {
    std::lock_guard lock(state_->mutex);
    try {
        auto server = sdbus::createProxy(state_->connection(), kServiceName, kObjectPath);
        std::vector<std::string> capabilities;
        // Asked anew for every post, so the choice between escaped and plain body follows the
        // server that is running now.
        server->callMethod("GetCapabilities").onInterface(kInterface).withTimeout(kCallTimeout)
            .storeResultsTo(capabilities);
        const bool markup = std::find(capabilities.begin(), capabilities.end(), "body-markup") != capabilities.end();
        std::vector<std::string> actions;
        for (const auto& [key, label] : notification.actions) {
            // The protocol takes one flat list of alternating keys and labels: the pairs (default,
            // Open) and (stop, Stop) are sent as default, Open, stop, Stop.
            actions.push_back(key);
            actions.push_back(label);
        }
        std::map<std::string, sdbus::Variant> hints;
        hints["desktop-entry"] = sdbus::Variant(state_->desktopEntry);
        // The variant takes its D-Bus type from the C++ value, so the explicit width sends a byte,
        // where a bare 1 would go out as a 32-bit integer.
        hints["urgency"] = sdbus::Variant(std::uint8_t{1});
        std::uint32_t id = 0;
        server->callMethod("Notify").onInterface(kInterface).withTimeout(kCallTimeout)
            .withArguments(state_->appName, notification.replacesID, state_->icon, notification.summary,
                           markup ? escapedMarkup(notification.body) : notification.body, actions, hints,
                           std::int32_t{-1})
            .storeResultsTo(id);
        // The listener's check for our ids waits for this lock: a click on `id` is handled only
        // after the caller has recorded it.
        if (onPosted) onPosted(id);
        // When a replacement keeps its old id, the set already holds it and stays unchanged.
        state_->posted.insert(id);
        return id;
    } catch (const sdbus::Error& e) {
        // The proxy borrowed this connection, but unwinding out of the try block has already
        // destroyed it, so the reset leaves no dangling user.
        state_->calls.reset(); // the next post connects afresh
        throw PostError(e.getName() + ": " + e.getMessage());
    }
}

} // namespace veradon
