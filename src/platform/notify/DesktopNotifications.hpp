#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace veradon {

// The desktop's notification server (org.freedesktop.Notifications on the session bus).
//
// Posting escapes the body where the server takes markup (it may carry file names). Clicks and
// closes arrive only from the server's own bus name and only for ids this object posted; handlers
// run on the object's own D-Bus thread, so forward them to your executor. Thread-safe; `post` is
// virtual so that a test can act between a post and what its caller does next.
class DesktopNotifications {
public:
    // Whether notifications can be shown: a server exists (owned or activatable), no server on a
    // reachable bus, or no session bus at all.
    enum class Availability { authorized, denied, notDetermined };

    // A refused post: no server, a D-Bus error or no reply.
    struct PostError : std::runtime_error {
        using std::runtime_error::runtime_error;
    };

    struct Notification {
        std::string summary;
        std::string body; // plain text
        // Action keys with their labels; the key "default" is the click on the notification.
        std::vector<std::pair<std::string, std::string>> actions;
        // The id of a notification of ours still shown that this one takes the place of (the
        // server keeps that id), or 0 for a new one.
        std::uint32_t replacesID = 0;
    };

    using ActionHandler = std::function<void(std::uint32_t id, const std::string& actionKey)>;
    using ClosedHandler = std::function<void(std::uint32_t id)>;
    using PostedHandler = std::function<void(std::uint32_t id)>;

    // App name, icon and desktop entry as the server shows them.
    DesktopNotifications(std::string appName, std::string icon, std::string desktopEntry);
    virtual ~DesktopNotifications();
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;

    // Starts listening for clicks and closes of our notifications (no-op without a session bus; a bus
    // lost later is connected to again when it is back).
    void listen(ActionHandler onAction, ClosedHandler onClosed);

    Availability availability();
    // Posts at once with the default sound; the server's id. `onPosted` gets the id before any
    // click or close of it reaches the handlers (a server may send one while it answers), so what
    // the caller keeps about the notification is there when its click is handled; it runs under
    // the object's lock and must not call back into this object. Throws PostError.
    virtual std::uint32_t post(const Notification& notification, const PostedHandler& onPosted = {});

    // `text` with "&", "<" and ">" written as entities.
    static std::string escapedMarkup(const std::string& text);

    static constexpr const char* kServiceName = "org.freedesktop.Notifications";
    static constexpr const char* kObjectPath = "/org/freedesktop/Notifications";
    static constexpr const char* kInterface = "org.freedesktop.Notifications";

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veradon
