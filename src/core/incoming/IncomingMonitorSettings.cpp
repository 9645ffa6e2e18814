/*
 * Writes the monitor's switches as a JSON object with one boolean under each field's name, and
 * reads them back.
 */
#include "core/incoming/IncomingMonitorSettings.hpp"

namespace veradon {

void to_json(Json& out, const IncomingMonitorSettings& s) {
    out = Json::object();
    out["enabled"] = s.enabled;
    out["onlyWhenCharging"] = s.onlyWhenCharging;
    out["tagDuplicates"] = s.tagDuplicates;
    out["notify"] = s.notify;
    out["paused"] = s.paused;
}

void from_json(const Json& in, IncomingMonitorSettings& s) {
    // Decoded into a local first: a key that fails throws before `s` is assigned, so the caller's
    // switches are never half replaced.
    IncomingMonitorSettings decoded;
    decoded.enabled = json::requireBool(in, "enabled");
    decoded.onlyWhenCharging = json::requireBool(in, "onlyWhenCharging");
    decoded.tagDuplicates = json::requireBool(in, "tagDuplicates");
    decoded.notify = json::requireBool(in, "notify");
    decoded.paused = json::requireBool(in, "paused");
    s = decoded;
}

} // namespace veradon
