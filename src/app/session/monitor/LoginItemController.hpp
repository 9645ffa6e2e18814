#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app/session/monitor/LoginItemControlling.hpp"

namespace veradon {

// The monitor agent's login item as an XDG autostart entry ("veradon-monitor.desktop" in the user's
// autostart folder). Registering writes the entry atomically with the agent's absolute path quoted
// in Exec; "running" means another process holds the agent's single-instance lock; resuming starts
// the agent beside this program in a session of its own, argv only. Holds no state of its own.
class LoginItemController final : public LoginItemControlling {
public:
    // otherProgram: the user's entry names a program other than `agentProgram` (one left by an
    // installation that moved, say), or, without a user entry, the system-wide one names a missing
    // program: the entry does not start this agent.
    enum class Status { notRegistered, enabled, notFound, otherProgram };
    enum class RegistrationAction { none, registerItem, unregisterItem };

    struct Locations {
        // The agent program; its absolute path goes into Exec.
        std::filesystem::path agentProgram;
        // The user's entry: <config home>/autostart/veradon-monitor.desktop.
        std::filesystem::path entryFile;
        // The system-wide entries a user entry overrides (<each XDG_CONFIG_DIRS>/autostart/...).
        std::vector<std::filesystem::path> systemEntryFiles;
        // The agent's single-instance lock file.
        std::filesystem::path agentLock;
    };

    // The installed agent beside this executable, the XDG folders of the environment and the lock
    // beside the shared database.
    LoginItemController();
    explicit LoginItemController(Locations locations);

    static Locations defaultLocations();
    // The agent beside the program at `executable`; in a self-updating installation, the agent of
    // whatever version `current` points at.
    static std::filesystem::path agentProgramFor(const std::filesystem::path& executable);
    static RegistrationAction registrationAction(bool enabled, Status status);
    // The entry's text for the given agent path.
    static std::string entryText(const std::filesystem::path& agentProgram);
    // The Exec value for one program path, quoted and escaped after the desktop entry rules.
    static std::string quotedExec(const std::filesystem::path& agentProgram);

    Status status() const;
    std::string statusDescription() const override;
    // True when another process holds the agent's lock.
    bool isAgentRunning() const;

    void setMonitorEnabled(bool enabled) override;
    // Also writes the entry anew when it names another program (the monitor is on when this is
    // called), then starts the agent as the interface says.
    void resumeRegisteredMonitor() override;

    const Locations& locations() const { return locations_; }

private:
    Locations locations_;
};

} // namespace veradon
