// Test helper acting as the monitor agent: takes the singleton lease on the database, publishes a
// status naming its own process, prints "ready" and polls the unacknowledged commands every 20 ms,
// acknowledging each. A stop command aimed at the process it currently names (or at none) ends it,
// which gives the singleton lock back.
//   veradon-fake-agent DATABASE obey           end on the first stop command for this process
//   veradon-fake-agent DATABASE ignore         acknowledge every command, never end
//   veradon-fake-agent DATABASE relabel PID    on the first stop command, publish PID instead (an
//                                              agent restarted under another id); end on one for PID
// The database must already exist. Gives up after 60 seconds.
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <string>
#include <thread>

#include "core/incoming/MonitorCommand.hpp"
#include "core/incoming/MonitorStatus.hpp"
#include "core/monitor/MonitorWorkloadLease.hpp"
#include "core/store/SQLiteDatabase.hpp"

using namespace veradon;

namespace {

void publishStatus(SQLiteDatabase& db, std::int32_t processID) {
    MonitorStatus status;
    status.state = MonitorStatus::State::watching;
    status.processID = processID;
    const std::string text = json::dump(Json(status));
    auto statement = db.prepare(
        "INSERT INTO monitor_values(key,value) VALUES('status',?) ON CONFLICT(key) DO UPDATE SET value=excluded.value;");
    statement.bindData(1, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    statement.run();
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const std::string mode = argv[2];
    if (mode == "relabel" && argc < 4) return 2;

    auto lease = MonitorWorkloadLease::tryBackground(argv[1], true);
    if (!lease) {
        std::cout << "busy" << std::endl;
        return 1;
    }
    SQLiteDatabase db(argv[1]);
    std::int32_t published = static_cast<std::int32_t>(::getpid());
    publishStatus(db, published);
    std::cout << "ready" << std::endl;

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < deadline) {
        std::vector<std::pair<std::string, MonitorCommand>> commands;
        {
            auto query = db.prepare("SELECT id, payload FROM monitor_commands WHERE acknowledged_at IS NULL ORDER BY rowid;");
            while (query.nextRow()) {
                const auto bytes = query.columnData(1).value_or(std::vector<std::uint8_t>{});
                const auto payload = json::parse(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
                commands.emplace_back(query.columnText(0).value_or(""), payload.get<MonitorCommand>());
            }
        }
        for (const auto& [id, command] : commands) {
            auto acknowledge = db.prepare("UPDATE monitor_commands SET acknowledged_at=? WHERE id=?;");
            acknowledge.bindDouble(1, Date::now().secondsSince1970());
            acknowledge.bindText(2, id);
            acknowledge.run();
            if (command.action != MonitorCommand::Action::stopForUpdate || mode == "ignore") continue;
            if (command.targetProcessID && *command.targetProcessID != published) continue;
            if (mode == "relabel" && published == static_cast<std::int32_t>(::getpid())) {
                published = static_cast<std::int32_t>(std::stol(argv[3]));
                publishStatus(db, published);
                continue;
            }
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return 3;
}
