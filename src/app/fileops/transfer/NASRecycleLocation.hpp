#pragma once

#include "platform/files/paths/FileURL.hpp"

namespace veradon {

// A network volume's own recycle bin: the folder "#recycle" directly under the volume root.
struct NASRecycleLocation {
    FileURL volumeURL;  // root of the network volume (directory form)
    FileURL recycleURL; // volumeURL + "#recycle" (directory form)

    bool operator==(const NASRecycleLocation&) const = default;
};

} // namespace veradon
