#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/EnumCodec.hpp"
#include "platform/base/Date.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

// What the monitor agent is doing, published by the agent under the "status" monitor value for the
// application's status line and controls. A plain value.
struct MonitorStatus {
    enum class State { stopped, watching, processing, preparingIndex, paused, waiting, unavailable };

    State state = State::stopped;
    std::int32_t processID = 0;       // the agent's process
    std::int64_t availableRoots = 0;  // library roots whose folder the agent can reach
    std::int64_t unavailableRoots = 0;
    std::int64_t pendingCount = 0;     // queue rows still to be processed
    std::int64_t preparationCount = 0; // library files still waiting for index preparation
    std::optional<std::string> reason = std::nullopt;
    // "authorized", "denied" or "notDetermined".
    std::string notificationAuthorization = "notDetermined";
    Date updatedAt = Date::now();

    // The process id is above 0 and signal 0 can be sent to it. A reused id passes too.
    bool isProcessAlive() const;

    bool operator==(const MonitorStatus&) const = default;
};

template <>
struct EnumCodec<MonitorStatus::State> {
    static constexpr std::string_view description = "monitor state";
    static constexpr json::EnumName<MonitorStatus::State> names[] = {
        {MonitorStatus::State::stopped, "stopped"},
        {MonitorStatus::State::watching, "watching"},
        {MonitorStatus::State::processing, "processing"},
        {MonitorStatus::State::preparingIndex, "preparingIndex"},
        {MonitorStatus::State::paused, "paused"},
        {MonitorStatus::State::waiting, "waiting"},
        {MonitorStatus::State::unavailable, "unavailable"},
    };
};

// The localized display text ("Watching folders", ...).
std::string title(MonitorStatus::State state);

// Dates as seconds since 2001; `reason` left out when absent.
void to_json(Json& out, const MonitorStatus& status);
void from_json(const Json& in, MonitorStatus& status); // throws json::JsonError

} // namespace veradon
