#pragma once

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

} // namespace MonitorRuntime

} // namespace veradon
