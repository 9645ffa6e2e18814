#pragma once

#include <optional>
#include <string>

#include "core/settings/AppSettingsSnapshot.hpp"

namespace veradon {

class FingerprintStore;

// The agent's view of the user's settings.
namespace MonitorRuntime {

// The shared defaults with the configuration the application stored in the database laid over
// them: the five monitor switches and the two scan flags come from the stored configuration when
// there is one that decodes; everything else (the consent included) from the defaults. Read afresh
// on every call; never fails.
AppSettingsSnapshot currentConfiguration(FingerprintStore& store);

// Why the agent has nothing to do for this account, found without creating or changing any file: no
// shared container (the account never used Veradon), or the monitor not switched on with consent in
// the shared settings (nor in the older unshared ones not yet copied there). nullopt when the monitor
// is on, and when the settings cannot be read (the agent then finds out for itself, or ends with
// the settings file's read error).
std::optional<std::string> idleReason();

} // namespace MonitorRuntime

} // namespace veradon
