#include "app/session/monitor/LoginItemController.hpp"

#include <cstdlib>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "app/session/monitor/AutostartEntryTemplate.hpp"
#include "app/update/UpdateInstaller.hpp"
#include "core/base/Localization.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/FingerprintStore.hpp"
#include "platform/files/handles/FileError.hpp"
#include "platform/files/io/DurableFile.hpp"
#include "platform/files/io/FileReading.hpp"
#include "platform/files/io/LockFile.hpp"
#include "platform/files/paths/ContainerPaths.hpp"
#include "platform/log/Log.hpp"
#include "platform/process/DetachedLaunch.hpp"

namespace veradon {

namespace {

constexpr std::string_view kEntryName = "veradon-monitor.desktop";
constexpr std::string_view kAgentName = "veradon-monitor";

enum class EntryState { missing, hidden, present };

// What one entry file holds: its state and, when present, the program its Exec line names.
struct Entry {
    EntryState state = EntryState::missing;
    std::optional<std::filesystem::path> program;
};

// The largest desktop entry read; the installed one has a few hundred bytes.
constexpr std::uint64_t kMaximumEntrySize = 1024 * 1024;

// The program of an Exec value: the string-value escapes undone, then the first argument, quoted
// or not, with its quoting undone and "%%" read as "%". Nullopt for an empty or unterminated value.
std::optional<std::filesystem::path> execProgram(std::string_view value) {
    std::string unescaped;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            unescaped += value[i];
            continue;
        }
        switch (const char next = value[++i]) {
        case 's': unescaped += ' '; break;
        case 'n': unescaped += '\n'; break;
        case 't': unescaped += '\t'; break;
        case 'r': unescaped += '\r'; break;
        default: unescaped += next;
        }
    }
    std::string program;
    std::size_t i = 0;
    if (!unescaped.empty() && unescaped[0] == '"') {
        for (i = 1; i < unescaped.size() && unescaped[i] != '"'; ++i) {
            if (unescaped[i] == '\\' && i + 1 < unescaped.size()) ++i;
            program += unescaped[i];
        }
        if (i == unescaped.size()) return std::nullopt;
    } else {
        program = unescaped.substr(0, unescaped.find(' '));
    }
    std::string decoded;
    for (std::size_t at = 0; at < program.size(); ++at) {
        decoded += program[at];
        if (program[at] == '%' && at + 1 < program.size() && program[at + 1] == '%') ++at;
    }
    if (decoded.empty()) return std::nullopt;
    return std::filesystem::path(decoded);
}

// Only a regular file (links followed) counts: a FIFO or a device in an entry's place is never
// waited on or read, and reads as no entry.
Entry readEntry(const std::filesystem::path& file) {
    std::string text;
    try {
        text = ReadableFile::contents(file, kMaximumEntrySize, ReadableFile::Links::follow);
    } catch (const FileError&) {
        return {};
    }
    Entry entry{EntryState::present, std::nullopt};
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line == "Hidden=true") return {EntryState::hidden, std::nullopt};
        if (line.starts_with("Exec=") && !entry.program) entry.program = execProgram(std::string_view(line).substr(5));
    }
    return entry;
}

EntryState entryState(const std::filesystem::path& file) { return readEntry(file).state; }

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
    // An entry naming another program is written anew for this agent, or taken away.
    case Status::otherProgram: return enabled ? RegistrationAction::registerItem : RegistrationAction::unregisterItem;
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
    // The user's entry counts only when it starts this installation's agent: one left by an
    // installation that moved starts nothing, or another program.
    const auto startsThisAgent = [&](const Entry& entry) {
        return entry.program && entry.program->lexically_normal() == locations_.agentProgram.lexically_normal();
    };
    const Entry own = readEntry(locations_.entryFile);
    switch (own.state) {
    case EntryState::hidden: return Status::notRegistered;
    case EntryState::present: return startsThisAgent(own) ? Status::enabled : Status::otherProgram;
    case EntryState::missing: break;
    }
    // A system-wide entry is the installation's own: it counts unless its program is missing.
    for (const auto& file : locations_.systemEntryFiles) {
        const Entry system = readEntry(file);
        if (system.state != EntryState::present) continue;
        return system.program && std::filesystem::is_regular_file(*system.program, error) ? Status::enabled
                                                                                           : Status::otherProgram;
    }
    return Status::notRegistered;
}

std::string LoginItemController::statusDescription() const {
    switch (status()) {
    case Status::notRegistered: return L10n::tr("Not registered");
    case Status::enabled: return L10n::tr("Enabled");
    case Status::notFound: return L10n::tr("Unavailable");
    case Status::otherProgram: return L10n::tr("Starts another program");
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
        // The monitor is on: an entry left by this program at another place is made to start it here.
        if (status() == Status::otherProgram) {
            Log::info("LoginItem", "The autostart entry names another program; writing it for " +
                                       locations_.agentProgram.string());
            setMonitorEnabled(true);
        }
        if (status() != Status::enabled || isAgentRunning()) return;
        launchDetached(locations_.agentProgram, {});
    } catch (const std::exception& error) {
        Log::error("LoginItem", L10n::format("Could not resume VeradonMonitor: %@", {std::string(error.what())}));
    }
}

} // namespace veradon
