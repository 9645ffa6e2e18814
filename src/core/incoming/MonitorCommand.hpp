#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"
#include "platform/base/Uuid.hpp"

namespace veradon {

// A one-shot order from the application to the monitor agent, stored as one row of
// monitor_commands. The agent records its acknowledgement in the row, not in the JSON.
struct MonitorCommand {
    enum class Action { reload, requestNotificationAuthorization, stopForUpdate };

    Uuid id = Uuid::random();
    Action action = Action::reload;
    Date createdAt = Date::now();
    std::optional<Date> acknowledgedAt = std::nullopt;
    // For stopForUpdate: the agent process that is to end (absent: whichever runs).
    std::optional<std::int32_t> targetProcessID = std::nullopt;

    bool operator==(const MonitorCommand&) const = default;
};

inline constexpr json::EnumName<MonitorCommand::Action> kMonitorCommandActionNames[] = {
    {MonitorCommand::Action::reload, "reload"},
    {MonitorCommand::Action::requestNotificationAuthorization, "requestNotificationAuthorization"},
    {MonitorCommand::Action::stopForUpdate, "stopForUpdate"},
};

std::string_view rawValue(MonitorCommand::Action action);
std::optional<MonitorCommand::Action> parseMonitorCommandAction(std::string_view text);

void to_json(Json& out, MonitorCommand::Action action);
void from_json(const Json& in, MonitorCommand::Action& action); // unknown text throws json::JsonError

// The id as upper-case UUID text, dates as seconds since 2001; absent optionals are left out.
void to_json(Json& out, const MonitorCommand& command);
void from_json(const Json& in, MonitorCommand& command); // throws json::JsonError

} // namespace veradon
