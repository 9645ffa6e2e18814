#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/incoming/IncomingDirectoryGroup.hpp"
#include "core/incoming/IncomingDuplicateEvent.hpp"
#include "core/incoming/IncomingProcessingState.hpp"
#include "core/incoming/MonitorStatus.hpp"

namespace veradon {

// The texts and groupings the settings window and the "Added Files Review" window show of the
// monitor agent's mirrored state. Pure apart from the liveness probe of the status's process.
class MonitorPresentation {
public:
    // "Background monitor is not running." unless the status names a live process; otherwise its
    // state title, the folder and preparation counts, its reason and the notification hint, the
    // empty parts dropped and the rest joined with blanks.
    static std::string statusDescription(const std::optional<MonitorStatus>& status);
    static std::string queueSummary(const std::map<IncomingProcessingState, std::int32_t>& counts);
    // Events grouped by the folder of their new file, newest first inside and across groups; equal
    // newest dates in Finder order of the folder paths.
    static std::vector<IncomingDirectoryGroup> directoryGroups(const std::vector<IncomingDuplicateEvent>& events);
};

} // namespace veradon
