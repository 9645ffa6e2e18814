#include "app/session/monitor/LoginItemController.hpp"

#include <cstdlib>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "app/session/monitor/AutostartEntryTemplate.hpp"
#include "app/update/UpdateInstaller.hpp"
#include "core/base/Localization.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/ContainerPaths.hpp"
#include "platform/files/DurableFile.hpp"
#include "platform/files/FileError.hpp"
#include "platform/files/FileReading.hpp"
#include "platform/files/LockFile.hpp"
#include "platform/log/Log.hpp"
#include "platform/process/DetachedLaunch.hpp"

namespace veradon {

namespace {

constexpr std::string_view kEntryName = "veradon-monitor.desktop";
constexpr std::string_view kAgentName = "veradon-monitor";

enum class EntryState { missing, hidden, present };

// The largest desktop entry read; the installed one has a few hundred bytes.
constexpr std::uint64_t kMaximumEntrySize = 1024 * 1024;

// Only a regular file (links followed) counts: a FIFO or a device in an entry's place is never
// waited on or read, and reads as no entry.
EntryState entryState(const std::filesystem::path& file) {
    std::string text;
    try {
        text = ReadableFile::contents(file, kMaximumEntrySize, ReadableFile::Links::follow);
    } catch (const FileError&) {
        return EntryState::missing;
    }
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true") return EntryState::hidden;
    }
    return EntryState::present;
}

std::vector<std::filesystem::path> systemConfigFolders() {
    const char* value = std::getenv("XDG_CONFIG_DIRS");
    std::string_view text = value && *value ? value : "/etc/xdg";
    std::vector<std::filesystem::path> folders;
    while (!text.empty()) {
        const auto colon = text.find(':');
        const std::filesystem::path folder(std::string(text.substr(0, colon)));
        if (folder.is_absolute()) folders.push_back(folder);
        if (colon == std::string_view::npos) break;
        text.remove_prefix(colon + 1);
    }
    return folders;
}

} // namespace

LoginItemController::LoginItemController() : LoginItemController(defaultLocations()) {}

LoginItemController::LoginItemController(Locations locations) : locations_(std::move(locations)) {}

LoginItemController::Locations LoginItemController::defaultLocations() {
    Locations locations;
    std::error_code error;
    const auto executable = std::filesystem::read_symlink("/proc/self/exe", error);
    locations.agentProgram = error ? std::filesystem::current_path() / kAgentName : agentProgramFor(executable);
    locations.entryFile = containerPaths::configHome() / "autostart" / kEntryName;
    for (const auto& folder : systemConfigFolders()) locations.systemEntryFiles.push_back(folder / "autostart" / kEntryName);
    locations.agentLock = MonitorWorkloadLease::lockPath(FingerprintStore::defaultDatabaseURL(), "monitor-lock");
    return locations;
}

std::filesystem::path LoginItemController::agentProgramFor(const std::filesystem::path& executable) {
    // A self-updating installation starts its programs through `current`: the folder of the running
    // version is removed two updates later.
    if (const auto installation = UpdateInstaller::locate(executable)) {
        return installation->currentLink() / "bin" / kAgentName;
    }
    return executable.parent_path() / kAgentName;
}

LoginItemController::RegistrationAction LoginItemController::registrationAction(bool enabled, Status status) {
    switch (status) {
    case Status::notRegistered:
    case Status::notFound: return enabled ? RegistrationAction::registerItem : RegistrationAction::none;
    case Status::enabled: return enabled ? RegistrationAction::none : RegistrationAction::unregisterItem;
    }
    return RegistrationAction::none;
}

std::string LoginItemController::quotedExec(const std::filesystem::path& agentProgram) {
    // Inside the double quotes ", `, $ and \ take a backslash; % is doubled so it is no field code.
    std::string quoted = "\"";
    for (const char c : agentProgram.string()) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';
        quoted += c;
    }
    quoted += '"';
    // The string-value escapes apply before the quoting is read, so every backslash is doubled again
    // and the control characters a line cannot hold are written as escapes.
    std::string value;
    for (const char c : quoted) {
        switch (c) {
        case '\\': value += "\\\\"; break;
        case '\n': value += "\\n"; break;
        case '\t': value += "\\t"; break;
        case '\r': value += "\\r"; break;
        default: value += c;
        }
    }
    return value;
}

std::string LoginItemController::entryText(const std::filesystem::path& agentProgram) {
    // The installed entry with its Exec line naming this agent.
    std::string text;
    std::string_view rest = kAutostartEntryTemplate;
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        text += line.starts_with("Exec=") ? "Exec=" + quotedExec(agentProgram) : std::string(line);
        text += '\n';
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return text;
}

LoginItemController::Status LoginItemController::status() const {
    std::error_code error;
    if (!std::filesystem::is_regular_file(locations_.agentProgram, error)) return Status::notFound;
    switch (entryState(locations_.entryFile)) {
    case EntryState::hidden: return Status::notRegistered;
    case EntryState::present: return Status::enabled;
    case EntryState::missing: break;
    }
    for (const auto& file : locations_.systemEntryFiles) {
        if (entryState(file) == EntryState::present) return Status::enabled;
    }
    return Status::notRegistered;
}

std::string LoginItemController::statusDescription() const {
    switch (status()) {
    case Status::notRegistered: return L10n::tr("Not registered");
    case Status::enabled: return L10n::tr("Enabled");
    case Status::notFound: return L10n::tr("Unavailable");
    }
    return L10n::tr("Unknown");
}

bool LoginItemController::isAgentRunning() const {
    LockFile lock(locations_.agentLock);
    // The agent holds the lock exclusively for its life; a shared attempt fails only then.
    return !lock.tryLock(LockFile::Mode::shared);
}

void LoginItemController::setMonitorEnabled(bool enabled) {
    const Status current = status();
    switch (registrationAction(enabled, current)) {
    case RegistrationAction::none: return;
    case RegistrationAction::registerItem:
        if (current == Status::notFound) {
            throw std::runtime_error(
                L10n::format("The monitor program was not found at %@.", {locations_.agentProgram.string()}));
        }
        std::filesystem::create_directories(locations_.entryFile.parent_path());
        replaceFileDurably(locations_.entryFile, entryText(locations_.agentProgram));
        return;
    case RegistrationAction::unregisterItem: {
        // A system-wide entry would start the agent again once ours is gone; a hidden entry overrides it.
        bool systemEntry = false;
        for (const auto& file : locations_.systemEntryFiles) systemEntry |= entryState(file) != EntryState::missing;
        if (systemEntry) {
            std::filesystem::create_directories(locations_.entryFile.parent_path());
            replaceFileDurably(locations_.entryFile, "[Desktop Entry]\nType=Application\nName=Veradon Monitor\nHidden=true\n");
        } else {
            std::filesystem::remove(locations_.entryFile);
        }
        return;
    }
    }
}

void LoginItemController::resumeRegisteredMonitor() {
    try {
        if (status() != Status::enabled || isAgentRunning()) return;
        launchDetached(locations_.agentProgram, {});
    } catch (const std::exception& error) {
        Log::error("LoginItem", L10n::format("Could not resume VeradonMonitor: %@", {std::string(error.what())}));
    }
}

} // namespace veradon
