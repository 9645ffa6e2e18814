/*
 * Gives the agent's status its JSON form and its display text, and tells whether the process it
 * names still exists. The status is a snapshot, so a stored state can outlast the agent that wrote
 * it.
 */
#include "core/incoming/MonitorStatus.hpp"

#include <signal.h>

#include "core/base/JsonScalars.hpp"
#include "core/base/Localization.hpp"

namespace veradon {

// Signal 0 delivers nothing; `kill` only checks that the process exists and may be signalled, so
// one the caller may not signal counts as not alive. The test for above 0 must come first: `kill`
// takes 0 as the caller's own process group, and the default id 0 would otherwise look alive.
bool MonitorStatus::isProcessAlive() const { return processID > 0 && ::kill(processID, 0) == 0; }

std::string title(MonitorStatus::State state) {
    // There is no default case, so a compiler that checks enum switches can warn when a new state
    // has no text.
    switch (state) {
    case MonitorStatus::State::stopped: return L10n::tr("Stopped");
    case MonitorStatus::State::watching: return L10n::tr("Watching folders");
    case MonitorStatus::State::processing: return L10n::tr("Checking new videos");
    case MonitorStatus::State::preparingIndex: return L10n::tr("Preparing the library index.");
    case MonitorStatus::State::paused: return L10n::tr("Paused");
    case MonitorStatus::State::waiting: return L10n::tr("Waiting");
    case MonitorStatus::State::unavailable: return L10n::tr("Unavailable");
    }
    // Reached only with a value outside the named states; the title is then empty.
    return {};
}

void to_json(Json& out, const MonitorStatus& s) {
    out = Json::object();
    out["state"] = s.state;
    out["processID"] = s.processID;
    out["availableRoots"] = s.availableRoots;
    out["unavailableRoots"] = s.unavailableRoots;
    out["pendingCount"] = s.pendingCount;
    out["preparationCount"] = s.preparationCount;
    if (s.reason) out["reason"] = *s.reason;
    out["notificationAuthorization"] = s.notificationAuthorization;
    out["updatedAt"] = json::date(s.updatedAt);
}

void from_json(const Json& in, MonitorStatus& s) {
    // `s` is assigned only after the last field has been read, so a failure partway leaves the
    // caller's status whole.
    MonitorStatus decoded;
    decoded.state = json::requireEnum<MonitorStatus::State>(in, "state");
    decoded.processID = json::requireInt32(in, "processID");
    decoded.availableRoots = json::requireInt(in, "availableRoots");
    decoded.unavailableRoots = json::requireInt(in, "unavailableRoots");
    decoded.pendingCount = json::requireInt(in, "pendingCount");
    decoded.preparationCount = json::requireInt(in, "preparationCount");
    decoded.reason = json::optionalString(in, "reason");
    decoded.notificationAuthorization = json::requireString(in, "notificationAuthorization");
    decoded.updatedAt = json::requireDate(in, "updatedAt");
    s = std::move(decoded);
}

} // namespace veradon
