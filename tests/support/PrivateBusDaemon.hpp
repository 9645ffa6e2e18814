#pragma once

#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>

#include "support/ChildProcess.hpp"

namespace veradon::test {

// A D-Bus daemon of the test's own, with session-bus rules (anyone may own any name), listening on
// a socket in `folder`. It can be killed and started again on the same address, as a desktop
// session's bus that restarts. Killed and reaped on destruction.
class PrivateBusDaemon {
public:
    // Starts the daemon and returns once it accepts connections. Throws std::runtime_error when
    // dbus-daemon cannot be started.
    explicit PrivateBusDaemon(std::filesystem::path folder);
    ~PrivateBusDaemon();
    PrivateBusDaemon(const PrivateBusDaemon&) = delete;
    PrivateBusDaemon& operator=(const PrivateBusDaemon&) = delete;

    // The address to give DBUS_SESSION_BUS_ADDRESS (or DBUS_SYSTEM_BUS_ADDRESS).
    const std::string& address() const { return address_; }

    // Ends the daemon at once (SIGKILL): every connection to it breaks.
    void kill();
    // Starts it again on the same address.
    void restart();
    // How many connections the process `pid` has open on the daemon.
    int connectionsOf(pid_t pid) const;

private:
    void start();

    std::filesystem::path folder_;
    std::string address_;
    std::unique_ptr<ChildProcess> daemon_;
};

} // namespace veradon::test
