// The agent's share of the application-agent contract: its status record, the application's
// commands and the durable writes of its notification connection.

#include "core/store/FingerprintStore.hpp"

namespace veradon {
namespace {

constexpr std::string_view kMonitorStatusKey = "status";

} // namespace

void FingerprintStore::saveMonitorStatus(const MonitorStatus& status) {
    std::lock_guard lock(databaseLock_);
    setMonitorValue(kMonitorStatusKey, status);
}

std::vector<MonitorCommand> FingerprintStore::pendingMonitorCommands() {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("SELECT payload FROM monitor_commands WHERE acknowledged_at IS NULL ORDER BY rowid;");
    std::vector<MonitorCommand> commands;
    // A failing step ends the list early; a payload that does not decode is thrown.
    while (statement.step()) {
        const auto payload = statement.columnData(0);
        if (!payload || payload->empty()) continue;
        commands.push_back(decodeRecord<MonitorCommand>(*payload));
    }
    return commands;
}

void FingerprintStore::acknowledgeMonitorCommand(const Uuid& id) {
    std::lock_guard lock(databaseLock_);
    auto statement = database().prepare("UPDATE monitor_commands SET acknowledged_at=? WHERE id=?;");
    statement.bindDouble(1, Date::now().secondsSince1970());
    statement.bindText(2, id.text());
    statement.run();
}

void FingerprintStore::useDurableNotificationWrites() {
    std::lock_guard lock(databaseLock_);
    database().execute("PRAGMA synchronous=FULL;");
}

} // namespace veradon
