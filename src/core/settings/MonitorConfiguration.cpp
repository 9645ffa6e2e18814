/*
 * Copies the settings the monitor needs out of a snapshot and carries them as a JSON object, whose
 * three keys must match in both directions.
 */
#include "core/settings/MonitorConfiguration.hpp"

#include "core/settings/AppSettingsSnapshot.hpp"

namespace veradon {

MonitorConfiguration::MonitorConfiguration(const AppSettingsSnapshot& settings)
    : monitoring(settings.incomingMonitorSettings()), scanHiddenFiles(settings.scanHiddenFiles),
      scanInsideMediaBundles(settings.scanInsideMediaBundles) {}

void to_json(Json& out, const MonitorConfiguration& c) {
    out = Json::object();
    out["monitoring"] = c.monitoring;
    out["scanHiddenFiles"] = c.scanHiddenFiles;
    out["scanInsideMediaBundles"] = c.scanInsideMediaBundles;
}

void from_json(const Json& in, MonitorConfiguration& c) {
    // Decoded into a local first, so an exception on a bad field leaves `c` as it was.
    MonitorConfiguration decoded;
    decoded.monitoring = json::require(in, "monitoring").get<IncomingMonitorSettings>();
    decoded.scanHiddenFiles = json::requireBool(in, "scanHiddenFiles");
    decoded.scanInsideMediaBundles = json::requireBool(in, "scanInsideMediaBundles");
    c = decoded;
}

} // namespace veradon
