#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/base/EnumCodec.hpp"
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

template <>
struct EnumCodec<MonitorCommand::Action> {
    static constexpr std::string_view description = "monitor command action";
    static constexpr json::EnumName<MonitorCommand::Action> names[] = {
        {MonitorCommand::Action::reload, "reload"},
        {MonitorCommand::Action::requestNotificationAuthorization, "requestNotificationAuthorization"},
        {MonitorCommand::Action::stopForUpdate, "stopForUpdate"},
    };
};

// The id as upper-case UUID text, dates as seconds since 2001; absent optionals are left out.
void to_json(Json& out, const MonitorCommand& command);
void from_json(const Json& in, MonitorCommand& command); // throws json::JsonError

} // namespace veradon
