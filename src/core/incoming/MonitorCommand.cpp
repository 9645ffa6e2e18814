/*
 * Converts a monitor command to and from a JSON object; only the acknowledgement date and the
 * target process may be absent.
 */
#include "core/incoming/MonitorCommand.hpp"

#include <string>

#include "core/base/JsonScalars.hpp"

namespace veradon {

void to_json(Json& out, const MonitorCommand& c) {
    out = Json::object();
    out["id"] = c.id.text();
    out["action"] = c.action;
    out["createdAt"] = json::date(c.createdAt);
    if (c.acknowledgedAt) out["acknowledgedAt"] = json::date(*c.acknowledgedAt);
    if (c.targetProcessID) out["targetProcessID"] = *c.targetProcessID;
}

void from_json(const Json& in, MonitorCommand& c) {
    // Starts with a random id and the current time, but these defaults never reach the caller:
    // each is overwritten below, or a required key throws and `c` stays as it was.
    MonitorCommand decoded;
    decoded.id = json::requireUuid(in, "id");
    decoded.action = json::requireEnum<MonitorCommand::Action>(in, "action");
    decoded.createdAt = json::requireDate(in, "createdAt");
    decoded.acknowledgedAt = json::optionalDate(in, "acknowledgedAt");
    decoded.targetProcessID = json::optionalInt32(in, "targetProcessID");
    c = std::move(decoded);
}

} // namespace veradon
