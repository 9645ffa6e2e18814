#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace veradon {

// The `veradon-monitor` program around the worker: its main loop, the file-event hub, the desktop
// notifications, the observers that wake the worker (the application's wake notification, mounts
// and unmounts, resume from sleep, power and thermal changes) and the start. A click on one of its
// notifications opens the installed `veradon` beside the agent on that review.
class MonitorAgent {
public:
    struct Options {
        std::optional<std::filesystem::path> databaseURL; // the shared container's by default
        std::filesystem::path applicationProgram;         // `veradon`, beside the agent by default
    };

    explicit MonitorAgent(Options options);
    ~MonitorAgent();
    MonitorAgent(const MonitorAgent&) = delete;
    MonitorAgent& operator=(const MonitorAgent&) = delete;

    // Runs until the worker stops or the start fails; the process's exit code.
    int run();

    // The application's launch arguments for a review: "--tessalin-incoming-review=<UUID>" and the
    // review's link.
    static std::vector<std::string> reviewArguments(const std::string& reviewUUID);
    // `veradon` in the folder of the running executable.
    static std::filesystem::path installedApplication();

private:
    struct Parts;
    std::unique_ptr<Parts> parts_;
};

} // namespace veradon
