#pragma once

#include <vector>

#include "app/fileops/transfer/NASRecycleLocation.hpp"

namespace veradon {

// What the destinations allow for one selection, as shown before confirmation.
struct CleanupDestinationOptions {
    bool needsAlternative = false;              // the Trash cannot take every file (or the caller forced it)
    std::vector<NASRecycleLocation> nasLocations; // usable recycle bins, by volume root path
    bool canUseNASRecycleBin = false;           // the recycle bins can take the whole selection

    bool operator==(const CleanupDestinationOptions&) const = default;
};

} // namespace veradon
