#pragma once

#include "core/incoming/IncomingMonitorSettings.hpp"
#include "platform/base/Json.hpp"

namespace veradon {

struct AppSettingsSnapshot;

// The monitor settings the application hands to the agent under the "configuration" monitor value.
struct MonitorConfiguration {
    IncomingMonitorSettings monitoring;
    bool scanHiddenFiles = false;
    bool scanInsideMediaBundles = true;

    MonitorConfiguration() = default;
    MonitorConfiguration(IncomingMonitorSettings monitoring, bool scanHiddenFiles, bool scanInsideMediaBundles)
        : monitoring(monitoring), scanHiddenFiles(scanHiddenFiles), scanInsideMediaBundles(scanInsideMediaBundles) {}
    // The snapshot's monitor switches and its two scan flags.
    explicit MonitorConfiguration(const AppSettingsSnapshot& settings);

    bool operator==(const MonitorConfiguration&) const = default;
};

void to_json(Json& out, const MonitorConfiguration& configuration);
void from_json(const Json& in, MonitorConfiguration& configuration); // all three keys required; throws json::JsonError

} // namespace veradon
