/*
 * Runs dbus-daemon as a child process on a Unix socket inside the given folder. The constructor
 * writes the configuration once, and each start launches a daemon from it, which is why the
 * address survives a restart. A null daemon_ means that nothing is running; the destructor and
 * restart both go through kill, which relies on that.
 */
#include "support/PrivateBusDaemon.hpp"

#include <signal.h>

#include <sdbus-c++/sdbus-c++.h>

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <vector>

namespace veradon::test {

PrivateBusDaemon::PrivateBusDaemon(std::filesystem::path folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    address_ = "unix:path=" + (folder_ / "bus").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before start() has the daemon read it.
    std::ofstream(folder_ / "bus.conf")
        << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
           " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
           "<busconfig>\n"
           "  <type>session</type>\n"
           "  <listen>" << address_ << "</listen>\n"
           "  <auth>EXTERNAL</auth>\n"
           "  <policy context=\"default\">\n"
           "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
           "    <allow eavesdrop=\"true\"/>\n"
           "    <allow own=\"*\"/>\n"
           "  </policy>\n"
           "</busconfig>\n";
    start();
}

PrivateBusDaemon::~PrivateBusDaemon() { kill(); }

void PrivateBusDaemon::start() {
    // With --nofork the daemon stays in the process started here, so pid() names the one that
    // kill() must signal.
    daemon_ = std::make_unique<ChildProcess>(
        "/usr/bin/dbus-daemon",
        std::vector<std::string>{"--config-file=" + (folder_ / "bus.conf").string(), "--nofork", "--print-address"});
    // The address is printed once the daemon listens.
    if (daemon_->readLine().empty()) {
        // Leaves daemon_ null before throwing, so a kill() after a failed restart returns at once.
        daemon_.reset();
        throw std::runtime_error("dbus-daemon did not start");
    }
}

void PrivateBusDaemon::kill() {
    if (!daemon_) return;
    ::kill(daemon_->pid(), SIGKILL);
    // Reaps the child, so the old daemon is gone before restart() launches another on the same
    // socket path.
    daemon_->wait();
    daemon_.reset();
}

void PrivateBusDaemon::restart() {
    kill();
    start();
}

int PrivateBusDaemon::connectionsOf(pid_t pid) const {
    auto connection = sdbus::createSessionBusConnectionWithAddress(address_);
    auto bus = sdbus::createProxy(*connection, "org.freedesktop.DBus", "/org/freedesktop/DBus");
    std::vector<std::string> names;
    bus->callMethod("ListNames").onInterface("org.freedesktop.DBus").storeResultsTo(names);
    int count = 0;
    for (const auto& name : names) {
        // Each connection has one unique name starting with a colon. Names it owns besides that
        // are passed over: a process listed as ":1.5" and "org.example.App" counts once. The
        // connection opened here is listed too, so asking for the calling process includes it.
        if (!name.starts_with(':')) continue;
        std::uint32_t owner = 0;
        try {
            bus->callMethod("GetConnectionUnixProcessID").onInterface("org.freedesktop.DBus").withArguments(name)
                .storeResultsTo(owner);
        } catch (const sdbus::Error&) {
            continue; // gone meanwhile
        }
        count += owner == static_cast<std::uint32_t>(pid);
    }
    return count;
}

} // namespace veradon::test
