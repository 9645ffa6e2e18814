#pragma once

// A desktop notification server for tests, on the test's private session bus: it owns
// org.freedesktop.Notifications, records every Notify call and can report a click or a close. A
// Notify that names a notification still shown as the one it replaces keeps that id, as servers do.
// Needs the sdbus-c++ library in the test's LINKS.

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace veradon::test {

class NotificationServerStub {
public:
    struct Posted {
        std::uint32_t id = 0;
        std::uint32_t replacesID = 0; // as the caller asked
        std::string appName;
        std::string summary;
        std::string body;
        std::vector<std::string> actions;
    };

    explicit NotificationServerStub(std::vector<std::string> capabilities = {"body", "actions", "body-markup"})
        : capabilities_(std::move(capabilities)) {
        connection_ = sdbus::createSessionBusConnection(kName);
        object_ = sdbus::createObject(*connection_, kPath);
        object_->registerMethod("GetCapabilities").onInterface(kName).implementedAs([this] { return capabilities_; });
        object_->registerMethod("Notify").onInterface(kName).implementedAs(
            [this](const std::string& appName, std::uint32_t replacesID, const std::string&, const std::string& summary,
                   const std::string& body, const std::vector<std::string>& actions,
                   const std::map<std::string, sdbus::Variant>&, std::int32_t) {
                std::lock_guard lock(mutex_);
                const std::uint32_t id = shown_.contains(replacesID) ? replacesID : ++lastID_;
                shown_.insert(id);
                posted_.push_back({id, replacesID, appName, summary, body, actions});
                return id;
            });
        object_->registerMethod("CloseNotification").onInterface(kName).implementedAs([](std::uint32_t) {});
        object_->registerSignal("ActionInvoked").onInterface(kName).withParameters<std::uint32_t, std::string>();
        object_->registerSignal("NotificationClosed").onInterface(kName).withParameters<std::uint32_t, std::uint32_t>();
        object_->finishRegistration();
        connection_->enterEventLoopAsync();
    }

    ~NotificationServerStub() {
        connection_->leaveEventLoop();
        object_.reset();
    }

    std::vector<Posted> posted() {
        std::lock_guard lock(mutex_);
        return posted_;
    }

    void click(std::uint32_t id, const std::string& action = "default") {
        object_->emitSignal("ActionInvoked").onInterface(kName).withArguments(id, action);
    }

    // The user dismisses the notification.
    void close(std::uint32_t id) {
        {
            std::lock_guard lock(mutex_);
            shown_.erase(id);
        }
        object_->emitSignal("NotificationClosed").onInterface(kName).withArguments(id, std::uint32_t{2});
    }

    static constexpr const char* kName = "org.freedesktop.Notifications";
    static constexpr const char* kPath = "/org/freedesktop/Notifications";

private:
    std::vector<std::string> capabilities_;
    std::unique_ptr<sdbus::IConnection> connection_;
    std::unique_ptr<sdbus::IObject> object_;
    std::mutex mutex_;
    std::vector<Posted> posted_;
    std::set<std::uint32_t> shown_;
    std::uint32_t lastID_ = 0;
};

} // namespace veradon::test
