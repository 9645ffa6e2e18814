#pragma once

#include <functional>
#include <memory>
#include <string>

namespace veradon {

// Notifications between our own processes of one user (the application and the monitor agent), as
// D-Bus signals on the session bus: a notification is only a name, posted without payload, and every
// observer of that name in any process of the session receives it. Without a session bus posting does
// nothing and observing receives nothing; an observation whose bus goes away connects again once it
// is back (BusSignalListener), and posting connects afresh after a failure. Thread-safe: post from any thread; observer callbacks run
// on the center's own D-Bus thread, so forward them to your executor.
class DistributedNotificationCenter {
public:
    using Callback = std::function<void(const std::string& name)>;

    // Keeps an observation alive; destroying it stops the callbacks.
    class Observation {
    public:
        virtual ~Observation() = default;
    };

    static DistributedNotificationCenter& shared();

    // Posts the name for immediate delivery. Returns false when no session bus could be reached; the
    // next post tries again with a new connection.
    bool post(const std::string& name);

    // Starts observing one name; nullptr when no session bus could be reached.
    std::unique_ptr<Observation> observe(const std::string& name, Callback callback);

    // The D-Bus object path, interface and member our notifications use.
    static constexpr const char* kObjectPath = "/com/orvanta/Tessalin/Notifications";
    static constexpr const char* kInterface = "com.orvanta.Tessalin.DistributedNotifications";
    static constexpr const char* kMember = "Posted";

    DistributedNotificationCenter();
    ~DistributedNotificationCenter();
    DistributedNotificationCenter(const DistributedNotificationCenter&) = delete;
    DistributedNotificationCenter& operator=(const DistributedNotificationCenter&) = delete;

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace veradon
