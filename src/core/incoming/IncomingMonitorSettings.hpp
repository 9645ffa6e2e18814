#pragma once

#include "platform/base/Json.hpp"

namespace veradon {

// The switches of the background monitor, sent from the application to the agent.
struct IncomingMonitorSettings {
    bool enabled = false;
    bool onlyWhenCharging = false;
    bool tagDuplicates = false;
    bool notify = false;
    bool paused = false;

    bool operator==(const IncomingMonitorSettings&) const = default;
};

void to_json(Json& out, const IncomingMonitorSettings& settings);
void from_json(const Json& in, IncomingMonitorSettings& settings); // all five required; throws json::JsonError

} // namespace veradon
